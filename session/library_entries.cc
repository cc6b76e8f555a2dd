#include "session/library_entries.h"

#include <algorithm>

#include "platform/library_file.h"
#include "session/texts.h"
#include "vendor/sdtapi.h"
#include "vendor/wltrs.h"

namespace cardlink {
namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Whether `text` from `at` on is "@" followed by one or more digits and nothing else.
bool IsByteCountSuffix(const std::string& text, size_t at) {
  // The range test comes first, so that text[at] is read only within the string. For
  // "SDT_OpenPort@4" and at = 12 the loop sees just "4"; a bare "@" is refused.
  if (at >= text.size() || text[at] != '@' || at + 1 == text.size()) return false;
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string List(const std::vector<std::string>& names) { return SayList(names); }

}  // namespace

bool IsDecoratedName(const std::string& exported, const std::string& entry) {
  if (entry.empty() || exported == entry) return false;
  // C decorations: _name, name@N, _name@N, @name@N.
  for (const char* prefix : {"", "_", "@"}) {
    const std::string stem = prefix + entry;
    if (!StartsWith(exported, stem)) continue;
    const size_t end = stem.size();
    // Only the underscore stands without a byte count: "_SDT_OpenPort" passes here, while
    // "@SDT_OpenPort" needs its "@4".
    if (end == exported.size() && *prefix == '_') return true;
    if (IsByteCountSuffix(exported, end)) return true;
  }
  // C++ names: a Windows compiler's ?name@@..., GCC's and Clang's _Z<length><name>...
  if (StartsWith(exported, "?" + entry + "@@")) return true;
  // The length keeps longer names apart: "12SDT_OpenPort" is not in "_Z14SDT_OpenPortExi". It may
  // stand anywhere in the name, as a namespace comes before it.
  const std::string itanium = std::to_string(entry.size()) + entry;
  return StartsWith(exported, "_Z") && exported.find(itanium) != std::string::npos;
}

EntryCheck CheckEntries(const std::vector<std::string>& exports,
                        const std::vector<std::string>& entries) {
  EntryCheck check;
  for (const std::string& entry : entries) {
    bool found = false;
    for (const std::string& name : exports) found = found || name == entry;
    if (found) continue;
    check.missing.push_back(entry);
    // Reached only for a missing entry, so a decorated twin of a plainly exported one is not
    // listed.
    for (const std::string& name : exports) {
      if (IsDecoratedName(name, entry)) check.decorated.push_back(name);
    }
  }
  return check;
}

std::string EntryProblem(const EntryCheck& check, size_t entryCount) {
  if (check.missing.empty()) return std::string();
  std::string text;
  // One missing of one would also fit the next case, so it is asked first. Of 17 entries, 17
  // missing take the second text and 2 missing the third.
  if (entryCount == 1) {
    text = Say(Text::kEntriesOneMissing, {check.missing.front()});
  } else if (check.missing.size() == entryCount) {
    text = Say(Text::kEntriesNoneExported, {std::to_string(entryCount)});
  } else {
    text = Say(Text::kEntriesSomeMissing, {std::to_string(check.missing.size()),
                                           std::to_string(entryCount), List(check.missing)});
  }
  if (!check.decorated.empty()) {
    // A few of them show what kind of decoration it is.
    constexpr size_t kShown = 3;
    std::vector<std::string> shown(
        check.decorated.begin(),
        check.decorated.begin() + static_cast<long>(std::min(kShown, check.decorated.size())));
    std::string names = List(shown);
    if (check.decorated.size() > kShown) {
      names = Say(Text::kEntriesAndMore, {names, std::to_string(check.decorated.size() - kShown)});
    }
    text = Say(Text::kEntriesDecorated, {text, names});
  }
  return text;
}

std::vector<std::string> VendorEntries(const std::string& library) {
  if (library == "sdtapi.dll") {
    return std::vector<std::string>(kSdtApiEntryNames, kSdtApiEntryNames + kSdtApiEntryCount);
  }
  if (library == "WltRS.dll") return {kGetBmpName};
  return {};
}

std::string LibraryEntryProblem(const std::string& path, const std::string& library) {
  const std::vector<std::string> exports = platform::LibraryFile::Exports(path);
  // No export table read (a stripped library, say): nothing is known of its entries.
  if (exports.empty()) return std::string();
  const std::vector<std::string> entries = VendorEntries(library);
  // The count must come from the same list, as EntryProblem compares the number missing with it.
  return EntryProblem(CheckEntries(exports, entries), entries.size());
}

}  // namespace cardlink
