// Profile readers with Windows private-profile semantics, on top of inih.
//
// Syntax, as the inih library that we link reads it: "[section]" lines, "key = value" or
// "key: value" lines, comment lines starting with ';' or '#', and ';' after a blank inside a
// value starting a comment. Lines are read up to INI_MAX_LINE - 1 bytes (199 in the Debian
// build); the rest of a longer line is ignored. When a section or key appears more than once,
// the first occurrence wins, as on Windows; an indented line that inih takes as a continuation
// therefore does not change the value. Surrounding blanks of the value are trimmed, and a
// value quoted as a whole ("..." or '...') loses its quotes, as on Windows. Only a regular file
// of at most 1 MiB is read (host/regular_file.h); anything else counts as a missing file, with a
// trace line that says why.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_internal.h"
#include "host/regular_file.h"
#include "host/utility.h"
#include "platform/slashes.h"

namespace host_internal {

std::string PosixPath(const std::string& path) { return platform_paths::WithSlashes(path); }

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

namespace {

struct LineReader {
  FILE* file;
};

// inih's reader: one line of at most `size` - 1 bytes; the rest of a longer line is skipped.
char* ReadBoundedLine(char* buffer, int size, void* stream) {
  FILE* file = static_cast<LineReader*>(stream)->file;
  if (size <= 1) return nullptr;
  if (std::fgets(buffer, size, file) == nullptr) return nullptr;
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] != '\n' && !std::feof(file)) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  return buffer;
}

}  // namespace

int ParseIniFile(const std::string& path, ini_handler handler, void* user) {
  std::string refused;
  FILE* file =
      host_files::OpenRegularFile(PosixPath(path), host_files::kMaxConfigFileBytes, &refused);
  if (file == nullptr) {
    // A missing file is ordinary; one that is there but cannot be used is worth a line.
    if (!refused.empty()) DebugTrace(2, "host: %s is not read: %s", path.c_str(), refused.c_str());
    return -1;
  }
  LineReader reader{file};
  int result = ini_parse_stream(ReadBoundedLine, &reader, handler, user);
  std::fclose(file);
  return result;
}

void ResetProfileState() {}

}  // namespace host_internal

namespace {

struct Lookup {
  const char* section;
  const char* key;
  bool found;
  std::string value;
};

int FindFirst(void* user, const char* section, const char* name, const char* value) {
  Lookup* lookup = static_cast<Lookup*>(user);
  if (!lookup->found && host_internal::SameName(section, lookup->section) &&
      host_internal::SameName(name, lookup->key)) {
    lookup->found = true;
    lookup->value = value;
  }
  return 1;
}

// The stored value of section/key, or false when the file, section or key is missing.
bool ReadValue(const char* section, const char* key, const char* file, std::string* value) {
  if (section == nullptr || key == nullptr || file == nullptr) return false;
  Lookup lookup{section, key, false, std::string()};
  if (host_internal::ParseIniFile(file, FindFirst, &lookup) < 0 || !lookup.found) return false;
  std::string text = lookup.value;
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  *value = text;
  return true;
}

// atoi with a sign, wrapping like the 32-bit arithmetic it stands for instead of overflowing.
unsigned int ParseInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<unsigned int>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

}  // namespace

unsigned int pnxGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                     const char* file) {
  std::string value;
  if (!ReadValue(section, key, file, &value) || value.empty()) {
    return static_cast<unsigned int>(defaultValue);
  }
  return ParseInteger(value);
}

unsigned long pnxGetPrivateProfileString(const char* section, const char* key,
                                         const char* defaultValue, char* buffer, unsigned long size,
                                         const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  std::string value;
  if (!ReadValue(section, key, file, &value)) value = defaultValue ? defaultValue : "";
  size_t length = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return length;
}
