// translateCode and its catalogue.
//
// The catalogue is an INI file (read with inih, as the profile readers read theirs): the
// section is the source key that a module passes (".\cardlink_SDT"; compared without regard
// to case), the key is the message number in decimal, the value is the text in UTF-8. Texts
// are kept as the file holds them and turned into GBK when translateCode gives one out, since
// the modules' texts are GBK: a run shows a few of its hundreds of texts. A line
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
using Catalogue = std::map<std::string, HostSettings::CatalogueSection>;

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

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
bool ValidUtf8(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more = 0;
    unsigned least = 0;
    unsigned code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      more = 1, least = 0x80, code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      more = 2, least = 0x800, code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      more = 3, least = 0x10000, code = c & 0x07u;
    } else {
      return false;
    }
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    p += more + 1;
  }
  return true;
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

// The catalogue in `path`; null when it is refused.
std::shared_ptr<const Catalogue> Load(const std::string& path) {
  Loading loading;
  if (host_internal::ParseIniFile(path, AddEntry, &loading) != 0 || loading.faulty) return nullptr;
  return std::make_shared<const Catalogue>(std::move(loading.catalogue));
}

// The section `key` of `catalogue`, sharing its ownership; null when it has none.
std::shared_ptr<const HostSettings::CatalogueSection> SectionOf(
    const std::shared_ptr<const Catalogue>& catalogue, const std::string& key) {
  if (!catalogue) return nullptr;
  auto source = catalogue->find(Lower(key));
  if (source == catalogue->end()) return nullptr;
  return std::shared_ptr<const HostSettings::CatalogueSection>(catalogue, &source->second);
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
  std::shared_ptr<const Catalogue> loaded;
  if (!path.empty()) loaded = Load(path);
  TranslateState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.catalogue = loaded;
  return path.empty() || loaded != nullptr;
}

std::shared_ptr<const HostSettings::CatalogueSection> HostSettings::CatalogueTexts(
    const std::string& key) {
  std::shared_ptr<const Catalogue> catalogue;
  {
    TranslateState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    catalogue = state.catalogue;
  }
  return SectionOf(catalogue, key);
}

std::shared_ptr<const HostSettings::CatalogueSection> HostSettings::ReadCatalogueTexts(
    const std::string& path, const std::string& key) {
  return path.empty() ? nullptr : SectionOf(Load(path), key);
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
      if (entry != source->second.end()) return Utf8ToGbk(entry->second);
    }
  }
  return text;
}
