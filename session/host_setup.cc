// The host's shared settings of a reader command.
#include "session/host_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "session/ignored_files.h"
#include "session/language.h"
#include "session/reader_session.h"
#include "session/signals.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// The catalogues of the program folder's lang/ folder, by name.
std::vector<std::string> CatalogueNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder() + "/lang", error)) {
    if (entry.path().extension() == ".ini") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// --lang: a name without a path separator is a catalogue of the program folder ("en",
// "zh_CN", or with .ini); anything else is a file. Empty with the reason in *error.
std::string CataloguePath(const std::string& lang, std::string* error) {
  // A file that is there but is not read is named with its reason.
  auto notRead = [error](const std::string& path) {
    const std::string reason = NotReadReason(path);
    if (!reason.empty()) *error = IgnoredFile{FileRole::kCatalogue, path, reason}.NotRead();
    return !reason.empty();
  };
  if (lang.find_first_of("/\\") != std::string::npos) {
    if (notRead(Absolute(lang))) return std::string();
    if (IsFile(lang)) return Absolute(lang);
    *error = Say(Text::kLangNoCatalogueFile, {lang});
    return std::string();
  }
  std::string named = ProgramFolder() + "/lang/" + lang;
  const bool withSuffix = lang.size() > 4 && lang.compare(lang.size() - 4, 4, ".ini") == 0;
  if (withSuffix && notRead(named)) return std::string();
  if (withSuffix && IsFile(named)) return named;
  if (notRead(named + ".ini")) return std::string();
  if (IsFile(named + ".ini")) return named + ".ini";
  const std::string list = SayList(CatalogueNames());
  *error = Say(Text::kLangNoCatalogue, {lang, list.empty() ? Say(Text::kLangNoneAvailable) : list});
  return std::string();
}

bool Refuse(std::string* usageError, const std::string& reason) {
  *usageError = reason;
  return false;
}

}  // namespace

bool SetUpLanguage(const std::string& lang, std::string* usageError) {
  const LanguageChoice choice = ChooseLanguage(lang, LocaleVariables::FromEnvironment());
  const std::string chinese = ProgramFolder() + "/lang/zh_CN.ini";
  std::string catalogue;
  if (!lang.empty()) {
    std::string error;
    catalogue = CataloguePath(lang, &error);
    // Each catalogue is read once: the one named here, and the Chinese one only for texts that
    // it lacks.
    if (catalogue.empty() || !LoadTexts(catalogue, chinese)) {
      // The refusal is said in the language that the locale gives.
      std::string none;
      SetUpLanguage("", &none);
      if (!catalogue.empty()) return Refuse(usageError, Say(Text::kLangInvalid, {catalogue}));
      CataloguePath(lang, &error);
      return Refuse(usageError, error);
    }
  } else {
    // A catalogue the locale asks for and the program folder lacks leaves the run in Chinese,
    // the module's own language, the module's texts included.
    catalogue = ProgramFolder() + "/lang/" + choice.catalogue + ".ini";
    if (!IsFile(catalogue)) catalogue = IsFile(chinese) ? chinese : std::string();
    LoadTexts(catalogue, chinese);
  }
  SetSignalTexts(Say(Text::kSignalEndingAfterCall), Say(Text::kSignalEndingAfterRead),
                 Say(Text::kSignalEndedAtOnce));
  // The module shows its own texts in a run that is Chinese by default, the catalogue's else.
  const bool translate = !lang.empty() || (choice.translateModule && catalogue != chinese);
  g_enableTranslate = translate ? 1 : 0;
  return true;
}

bool PrepareHost(const ToolOptions& options, SessionOptions* session, std::string* usageError) {
  session->deviceDir = options.deviceDir;
  session->trace = options.trace;
  session->echo = !options.json;
  // The questions of an initialisation only decide whether a later initialisation of the same
  // process shows its notice again; a command initialises once, so they are answered without
  // asking, unless --answer says how.
  session->answer = options.answer == "yes" ? Answer::kYes : Answer::kNo;
  if (!options.configFile.empty()) {
    const std::string reason = NotReadReason(options.configFile);
    if (!reason.empty()) {
      return Refuse(usageError,
                    IgnoredFile{FileRole::kDeviceConfig, options.configFile, reason}.NotRead());
    }
    if (!IsFile(options.configFile)) {
      return Refuse(usageError, Say(Text::kUsageNoConfigFile, {options.configFile}));
    }
    session->configFile = Absolute(options.configFile);
  }
  if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) {
    return Refuse(usageError,
                  Say(Text::kUsageCannotWorkIn, {options.workdir, std::strerror(errno)}));
  }
  return true;
}

}  // namespace cardlink
