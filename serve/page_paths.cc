#include "serve/page_paths.h"

#include <algorithm>
#include <cctype>

namespace cardlink {
namespace {

// The full-width marks of a Chinese sentence, which end a path as a space does.
constexpr const char* kWideMarks[] = {"，", "。", "：", "；", "（", "）", "、",
                                      "“",  "”",  "！", "？", "「", "」"};

bool Separator(char c) { return c == '/' || c == '\\'; }

// The length of the full-width mark at `at`, 0 when none is there.
size_t WideMarkAt(const std::string& text, size_t at) {
  for (const char* mark : kWideMarks) {
    const std::string wide(mark);
    if (text.compare(at, wide.size(), wide) == 0) return wide.size();
  }
  return 0;
}

// Whether a path stops before `at`: at the end, a space, a quote, a bracket, ',' ';' or a
// full-width mark.
bool StopsAt(const std::string& text, size_t at) {
  if (at >= text.size()) return true;
  const char c = text[at];
  return std::isspace(static_cast<unsigned char>(c)) ||
         std::string("\"'()[]<>,;").find(c) != std::string::npos || WideMarkAt(text, at) > 0;
}

// Whether a path ends before `at`: where it stops, or at a '.' or ':' that ends a sentence.
bool EndsAt(const std::string& text, size_t at) {
  return StopsAt(text, at) || ((text[at] == '.' || text[at] == ':') && StopsAt(text, at + 1));
}

// Whether a path may begin at `at`: at the start, or after a space, '=', a quote, a bracket,
// ',' ';' ':' or a full-width mark.
bool MayBegin(const std::string& text, size_t at) {
  if (at == 0) return true;
  const char c = text[at - 1];
  if (std::isspace(static_cast<unsigned char>(c)) ||
      std::string("=\"'([<,;:").find(c) != std::string::npos) {
    return true;
  }
  for (const char* mark : kWideMarks) {
    const std::string wide(mark);
    if (at >= wide.size() && text.compare(at - wide.size(), wide.size(), wide) == 0) return true;
  }
  return false;
}

// Whether `text` at `at` holds `path`, '/' and '\' alike.
bool HoldsAt(const std::string& text, size_t at, const std::string& path) {
  if (text.size() - at < path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const char a = text[at + i];
    const char b = path[i];
    if (a != b && !(Separator(a) && Separator(b))) return false;
  }
  return true;
}

// Where the path that runs from `at` ends.
size_t PathEnd(const std::string& text, size_t at) {
  while (!EndsAt(text, at)) ++at;
  return at;
}

}  // namespace

PagePaths::PagePaths(std::vector<KnownPath> known, InFolder inFolder, std::string elsewhere)
    : inFolder_(std::move(inFolder)), elsewhere_(std::move(elsewhere)) {
  for (KnownPath& path : known) {
    while (path.path.size() > 1 && Separator(path.path.back())) path.path.pop_back();
    const bool root = path.path.size() <= 1 || (path.path.size() == 2 && path.path[1] == ':') ||
                      (path.path.size() == 3 && path.path[1] == ':' && Separator(path.path[2]));
    if (!root) known_.push_back(std::move(path));
  }
  std::stable_sort(known_.begin(), known_.end(), [](const KnownPath& a, const KnownPath& b) {
    if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
    return a.kind == KnownPath::Kind::kWorkingFolder && b.kind != KnownPath::Kind::kWorkingFolder;
  });
}

size_t PagePaths::PathLength(const std::string& text, size_t at) const {
  if (!MayBegin(text, at) || at >= text.size()) return 0;
  const char c = text[at];
  const bool drive = std::isalpha(static_cast<unsigned char>(c)) && at + 2 < text.size() &&
                     text[at + 1] == ':' && Separator(text[at + 2]);
  const bool unc = c == '\\' && at + 1 < text.size() && text[at + 1] == '\\';
  if (!drive && !unc && c != '/') return 0;
  for (const KnownPath& known : known_) {
    if (!HoldsAt(text, at, known.path)) continue;
    const size_t after = at + known.path.size();
    if (after < text.size() && !Separator(text[after]) && !EndsAt(text, after)) continue;
    // A known file is itself only; a folder, with what follows it up to the path's end.
    return after < text.size() && Separator(text[after]) && known.kind != KnownPath::Kind::kFile
               ? PathEnd(text, after) - at
               : known.path.size();
  }
  // Another absolute path: "/" and a name, then another separator (so that "/" alone and a
  // word such as "/s" stay); a drive's or a share's, always.
  const size_t end = PathEnd(text, at);
  if (c == '/') {
    const size_t next = text.find_first_of("/\\", at + 1);
    if (at + 1 >= end || Separator(text[at + 1]) || next == std::string::npos || next >= end) {
      return 0;
    }
  }
  return end - at;
}

std::string PagePaths::Tell(const std::string& path) const {
  for (const KnownPath& known : known_) {
    if (!HoldsAt(path, 0, known.path)) continue;
    if (path.size() == known.path.size()) return known.name;
    if (!Separator(path[known.path.size()])) continue;
    const std::string inside = path.substr(known.path.size() + 1);
    if (known.kind == KnownPath::Kind::kWorkingFolder) return inside;
    return inFolder_ ? inFolder_(known.name, inside) : known.name;
  }
  return elsewhere_;
}

std::string PagePaths::Text(const std::string& text) const {
  std::string told;
  for (size_t at = 0; at < text.size();) {
    const size_t length = PathLength(text, at);
    if (length > 0) {
      told += Tell(text.substr(at, length));
      at += length;
    } else {
      told += text[at++];
    }
  }
  return told;
}

void PagePaths::Document(nlohmann::ordered_json* document,
                         const std::vector<std::string>& skipped) const {
  if (document->is_string()) {
    *document = Text(document->get<std::string>());
  } else if (document->is_object()) {
    for (auto& item : document->items()) {
      if (std::find(skipped.begin(), skipped.end(), item.key()) == skipped.end()) {
        Document(&item.value(), skipped);
      }
    }
  } else if (document->is_array()) {
    for (auto& item : *document) Document(&item, skipped);
  }
}

}  // namespace cardlink
