// The host's shared settings of a reader command.
#include "session/host_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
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
// "zh_CN", or with .ini); anything else is a file. Sets *path to the catalogue's file.
Status FindCatalogue(const std::string& lang, std::string* path) {
  // The catalogue `file`: ok with *path set, or, for a file that is there but is not read, its
  // reason; nothing when there is no such file.
  auto at = [path](const std::string& file) -> std::optional<Status> {
    const std::string reason = NotReadReason(file);
    if (!reason.empty()) {
      return Status::InvalidArgument(IgnoredFile{FileRole::kCatalogue, file, reason}.NotRead());
    }
    if (!IsFile(file)) return std::nullopt;
    *path = file;
    return Status::Ok();
  };
  if (lang.find_first_of("/\\") != std::string::npos) {
    if (std::optional<Status> status = at(Absolute(lang))) return *status;
    return Status::NotFound(Say(Text::kLangNoCatalogueFile, {lang}));
  }
  const std::string named = ProgramFolder() + "/lang/" + lang;
  const bool withSuffix = lang.size() > 4 && lang.compare(lang.size() - 4, 4, ".ini") == 0;
  if (withSuffix) {
    if (std::optional<Status> status = at(named)) return *status;
  }
  if (std::optional<Status> status = at(named + ".ini")) return *status;
  const std::string list = SayList(CatalogueNames());
  return Status::NotFound(
      Say(Text::kLangNoCatalogue, {lang, list.empty() ? Say(Text::kLangNoneAvailable) : list}));
}

}  // namespace

Status SetUpLanguage(const std::string& lang) {
  const LanguageChoice choice = ChooseLanguage(lang, LocaleVariables::FromEnvironment());
  const std::string chinese = ProgramFolder() + "/lang/zh_CN.ini";
  std::string catalogue;
  if (!lang.empty()) {
    const Status found = FindCatalogue(lang, &catalogue);
    // Each catalogue is read once: the one named here, and the Chinese one only for texts that
    // it lacks.
    if (!found.ok() || !LoadTexts(catalogue, chinese)) {
      // The refusal is said in the language that the locale gives: that language first (it
      // never fails), then the words. A catalogue that appeared meanwhile is still refused.
      static_cast<void>(SetUpLanguage(""));
      if (found.ok()) return Status::InvalidArgument(Say(Text::kLangInvalid, {catalogue}));
      std::string unused;
      const Status again = FindCatalogue(lang, &unused);
      return again.ok() ? found : again;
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
  return Status::Ok();
}

Status PrepareHost(const ToolOptions& options, SessionOptions* session) {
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
      return Status::InvalidArgument(
          IgnoredFile{FileRole::kDeviceConfig, options.configFile, reason}.NotRead());
    }
    if (!IsFile(options.configFile)) {
      return Status::NotFound(Say(Text::kUsageNoConfigFile, {options.configFile}));
    }
    session->configFile = Absolute(options.configFile);
  }
  if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) {
    return Status::IoError(Say(Text::kUsageCannotWorkIn, {options.workdir, std::strerror(errno)}));
  }
  return Status::Ok();
}

}  // namespace cardlink
