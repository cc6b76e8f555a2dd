// Line-preserving editing of the simulated reader's scenario file.
#include "cli/sim_scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/regular_file.h"

namespace cardlink {
namespace {

// The newline is not in the trimmed set because Load() has already split the text at newlines. The
// npos test must come before find_last_not_of is used, so an all-blank line gives "".
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The section name of a header line, or empty.
std::string HeaderName(const std::string& line) {
  // Text after the closing bracket is ignored, so "[card] ; note" still names "card". "[]" and "[
  // ]" give an empty name and so count as ordinary lines.
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::string();
  size_t close = t.find(']');
  return close == std::string::npos ? std::string() : Trim(t.substr(1, close - 1));
}

// The key of a key=value line, or empty.
std::string KeyName(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return std::string();
  size_t eq = t.find('=');
  return eq == std::string::npos ? std::string() : Trim(t.substr(0, eq));
}

}  // namespace

Status SimScenario::Load() {
  lines_.clear();
  std::string text;
  std::string reason;
  // Only a regular file of a sane size: a FIFO or a link to a device in its place would
  // otherwise block or feed the tool for ever.
  exists_ = host_files::ReadRegularFile(path_, host_files::kMaxConfigFileBytes, &text, &reason);
  if (!exists_) {
    lines_ = {"; Scenario of the simulated reader, written by `cardlink sim` and read by the",
              "; stand-in sdtapi.dll when it is loaded. `cardlink sim reset` deletes it."};
    return reason.empty() ? Status::Ok() : Status::IoError(reason);
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
  }
  return Status::Ok();
}

Status SimScenario::SaveTo(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Text();
  out.close();
  if (!out) return Status::IoError("cannot write " + path + ": " + std::strerror(errno));
  return Status::Ok();
}

Status SimScenario::Remove() const {
  if (std::remove(path_.c_str()) == 0 || errno == ENOENT) return Status::Ok();
  return Status::IoError("cannot delete " + path_ + ": " + std::strerror(errno));
}

std::string SimScenario::Text() const {
  std::ostringstream text;
  for (const std::string& line : lines_) text << line << '\n';
  return text.str();
}

// The section must not be empty, because HeaderName() also returns "" for ordinary lines.
int SimScenario::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (HeaderName(lines_[i]) == section) return static_cast<int>(i);
  }
  return -1;
}

// With "[card]", "sample=default", "", "; next", "[inject]" at 0 to 4, end first reaches 4 and
// then steps back to 2, just after the last key. A section without keys ends at header + 1.
size_t SimScenario::SectionEnd(size_t header) const {
  size_t end = header + 1;
  while (end < lines_.size() && HeaderName(lines_[end]).empty()) ++end;
  // Keep blank lines and comments that lead into the next section with it.
  while (end > header + 1 && KeyName(lines_[end - 1]).empty()) --end;
  return end;
}

// The first matching key wins. A missing key and an empty value both give "".
std::string SimScenario::Get(const std::string& section, const std::string& key) const {
  int header = FindSection(section);
  if (header < 0) return std::string();
  size_t end = SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (KeyName(lines_[i]) != key) continue;
    // Cuts at the first '=', so "file=a=b" yields "a=b".
    std::string value = lines_[i].substr(lines_[i].find('=') + 1);
    // An inline comment begins with a blank and a semicolon, as the stand-in's parser reads it.
    size_t comment = value.find(" ;");
    // "default ; note" becomes "default", while "a;b" has no blank before the semicolon and stays
    // whole.
    if (comment != std::string::npos) value.erase(comment);
    return Trim(value);
  }
  return std::string();
}

void SimScenario::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  int header = FindSection(section);
  if (header < 0) {
    AppendSection(section, {{key, value}});
    return;
  }
  size_t end = SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (KeyName(lines_[i]) == key) {
      // The whole line is rewritten, with its indentation and any inline comment.
      lines_[i] = key + "=" + value;
      return;
    }
  }
  // The new key lands after the section's last key, ahead of the blank lines and comments that
  // lead into the next one.
  lines_.insert(lines_.begin() + static_cast<long>(end), key + "=" + value);
}

// Walks the whole file instead of using FindSection(), so repeated sections and duplicate keys are
// all covered. Keys above the first header belong to the empty section name.
void SimScenario::Unset(const std::string& section, const std::string& key) {
  std::string current;
  std::vector<std::string> kept;
  for (const std::string& line : lines_) {
    std::string header = HeaderName(line);
    if (!header.empty()) current = header;
    if (current == section && header.empty() && KeyName(line) == key) continue;
    kept.push_back(line);
  }
  lines_.swap(kept);
}

// Does not look for an existing section of that name, which is what lets [inject] occur several
// times.
void SimScenario::AppendSection(const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
  lines_.push_back("[" + section + "]");
  for (const auto& entry : entries) lines_.push_back(entry.first + "=" + entry.second);
}

void SimScenario::RemoveSections(const std::string& section) {
  std::vector<std::string> kept;
  bool dropping = false;
  for (const std::string& line : lines_) {
    std::string header = HeaderName(line);
    // Decided anew at each header, so the cut runs up to the next header of another name,
    // including comments just above that header.
    if (!header.empty()) dropping = header == section;
    if (!dropping) kept.push_back(line);
  }
  while (!kept.empty() && Trim(kept.back()).empty()) kept.pop_back();
  lines_.swap(kept);
}

}  // namespace cardlink
