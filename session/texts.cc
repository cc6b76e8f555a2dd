// The tool's texts, taken from the catalogues through the host's translation service.
#include "session/texts.h"

#include <map>
#include <memory>
#include <vector>

#include "cards/card_kinds.h"
#include "host/host_settings.h"
#include "host/utility.h"
#include "session/calendar.h"

namespace cardlink {

const char kTextSourceKey[] = "cardlink";

namespace {

// The named texts, then the kinds of card's names, whose numbers their rows hold.
const std::vector<int>& Numbers() {
  static const std::vector<int>* numbers = [] {
    auto* all = new std::vector<int>{
#define CARDLINK_TEXT_NUMBER(name, number) number,
        CARDLINK_TEXTS(CARDLINK_TEXT_NUMBER)
#undef CARDLINK_TEXT_NUMBER
    };
    for (const card_kinds::CardKindFacts& facts : card_kinds::kCardKinds) {
      all->push_back(facts.nameText);
    }
    return all;
  }();
  return *numbers;
}

// The run's texts and the fallback's, as the catalogues hold them. Set by LoadTexts before the
// run's threads start; only read afterwards.
struct LoadedTexts {
  std::shared_ptr<const HostSettings::CatalogueSection> run;
  std::shared_ptr<const HostSettings::CatalogueSection> fallback;
};

LoadedTexts& Loaded() {
  static LoadedTexts* texts = new LoadedTexts();
  return *texts;
}

bool LacksAny(const std::shared_ptr<const HostSettings::CatalogueSection>& texts) {
  if (!texts) return true;
  for (int number : Numbers()) {
    if (texts->find(number) == texts->end()) return true;
  }
  return false;
}

// The text `number` of the run, null when neither catalogue has it.
const std::string* Find(int number) {
  for (const auto* texts : {Loaded().run.get(), Loaded().fallback.get()}) {
    if (texts == nullptr) continue;
    auto found = texts->find(number);
    if (found != texts->end()) return &found->second;
  }
  return nullptr;
}

}  // namespace

bool LoadTexts(const std::string& path, const std::string& fallbackPath) {
  LoadedTexts& loaded = Loaded();
  loaded = LoadedTexts();
  // The run's catalogue stays the host's: the module's texts come from it too.
  const bool taken = HostSettings::SetTranslationCatalogue(path);
  if (taken && !path.empty()) loaded.run = HostSettings::CatalogueTexts(kTextSourceKey);
  if (fallbackPath != path && LacksAny(loaded.run)) {
    loaded.fallback = HostSettings::ReadCatalogueTexts(fallbackPath, kTextSourceKey);
  }
  return taken;
}

std::string FillIn(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // {N}: one digit, 1 to the number of values.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' &&
        text[i + 1] <= '9' && static_cast<size_t>(text[i + 1] - '0') <= values.size()) {
      out += values.begin()[text[i + 1] - '1'];
      i += 3;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string Say(Text text) { return Say(text, {}); }

std::string Say(Text text, std::initializer_list<std::string> values) {
  const int number = static_cast<int>(text);
  const std::string* found = Find(number);
  if (found == nullptr) {
    // A catalogue that lacks the text: its number, and the values, so that nothing is lost.
    std::string shown = "[" + std::string(kTextSourceKey) + " " + std::to_string(number) + "]";
    for (const std::string& value : values) shown += " " + value;
    return shown;
  }
  return FillIn(*found, values);
}

std::string SayLabelled(const std::string& label, const std::string& value) {
  return Say(Text::kLabelled, {label, value});
}

std::string SayList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    list = list.empty() ? item : Say(Text::kListJoin, {list, item});
  }
  return list;
}

std::string SayClauses(const std::vector<std::string>& clauses) {
  std::string text;
  for (const std::string& clause : clauses) {
    text = text.empty() ? clause : Say(Text::kClauseJoin, {text, clause});
  }
  return text;
}

std::string SayDuration(long long seconds) {
  if (seconds < 60) return Say(Text::kDurationSeconds, {std::to_string(seconds)});
  return Say(Text::kDurationSecondsLong,
             {std::to_string(seconds), std::to_string(seconds / 3600),
              std::to_string(seconds / 60 % 60), std::to_string(seconds % 60)});
}

std::string SayDate(const std::string& yyyymmdd) {
  Date date;
  if (!ParseDate(yyyymmdd, &date)) return yyyymmdd;
  const Text name = static_cast<Text>(static_cast<int>(Text::kMonth1) + date.month - 1);
  return Say(Text::kDate, {std::to_string(date.year), Say(name), std::to_string(date.day)});
}

const int* TextNumbers(size_t* count) {
  *count = Numbers().size();
  return Numbers().data();
}

}  // namespace cardlink
