// translateCode and its catalogue.
//
// The catalogue is an INI file (read with inih, as the profile readers read theirs): the
// section is the source key that a module passes (".\cardlink_SDT"; compared without regard
// to case), the key is the message number in decimal, the value is the text in UTF-8. Texts
// are turned into GBK when the catalogue is loaded, since the modules' texts are GBK. A line
// holds at most 199 bytes; a longer text goes on indented continuation lines, which inih joins
// to the value with a line break (a number given twice in a section is joined the same way).
// ';' after a blank starts a comment.
//
// The catalogue is loaded once, when it is set. A file that cannot be opened, has a faulty
// line, a key that is no number, or a text that is not valid UTF-8 is refused as a whole:
// SetTranslationCatalogue returns false and translateCode gives the default texts.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/utility.h"

int g_systemLanguageCode = 936;
int g_enableTranslate = 0;

namespace {

// Keys are source keys in lower case.
using Catalogue = std::map<std::string, std::map<int, std::string>>;

struct TranslateState {
  std::mutex mutex;
  std::shared_ptr<const Catalogue> catalogue;
  std::shared_ptr<const HostSettings::TranslateObserver> observer;
};

TranslateState& State() {
  static TranslateState* state = new TranslateState();
  return *state;
}

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

struct Loading {
  Catalogue catalogue;
  bool faulty = false;
};

bool ValidUtf8(const std::string& text) {
  std::string converted =
      host_internal::Convert(host_internal::Encoding::kUtf8, "UTF-8", text.data(), text.size());
  return converted == text;
}

int AddEntry(void* user, const char* section, const char* name, const char* value) {
  Loading* loading = static_cast<Loading*>(user);
  char* end = nullptr;
  long number = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || !ValidUtf8(value)) {
    loading->faulty = true;
    return 0;
  }
  std::string& text = loading->catalogue[Lower(section)][static_cast<int>(number)];
  // inih reports continuation lines as the same key again.
  if (!text.empty()) text += '\n';
  text += value;
  return 1;
}

}  // namespace

namespace host_internal {
void ResetTranslateState() {
  TranslateState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.catalogue.reset();
  state.observer.reset();
  g_systemLanguageCode = 936;
  g_enableTranslate = 0;
}
}  // namespace host_internal

bool HostSettings::SetTranslationCatalogue(const std::string& path) {
  std::shared_ptr<Catalogue> loaded;
  if (!path.empty()) {
    Loading loading;
    if (host_internal::ParseIniFile(path, AddEntry, &loading) == 0 && !loading.faulty) {
      for (auto& source : loading.catalogue) {
        for (auto& entry : source.second) entry.second = Utf8ToGbk(entry.second);
      }
      loaded = std::make_shared<Catalogue>(std::move(loading.catalogue));
    }
  }
  TranslateState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.catalogue = loaded;
  return path.empty() || loaded != nullptr;
}

void HostSettings::SetTranslateObserver(TranslateObserver observer) {
  TranslateState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (observer) {
    state.observer = std::make_shared<const TranslateObserver>(std::move(observer));
  } else {
    state.observer.reset();
  }
}

std::string translateCode(const std::string& key, int number, const std::string& text) {
  std::shared_ptr<const Catalogue> catalogue;
  std::shared_ptr<const HostSettings::TranslateObserver> observer;
  {
    TranslateState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    catalogue = state.catalogue;
    observer = state.observer;
  }
  if (observer) (*observer)(key, number, text);
  if (catalogue) {
    auto source = catalogue->find(Lower(key));
    if (source != catalogue->end()) {
      auto entry = source->second.find(number);
      if (entry != source->second.end()) return entry->second;
    }
  }
  return text;
}
