// ini_parse_stream for the Windows build (see ini.h for the syntax).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ini.h"

namespace {

// Turns INI text into handler calls, one for each pair or continuation line, and keeps no state
// outside the running call. ini_parse opens a file and passes it to ini_parse_file, which supplies
// an fgets reader to ini_parse_stream, where the parsing happens. Lines are cut up in place in one
// buffer, so a handler must copy any text it wants to keep.
constexpr size_t kMaxSection = 50;
constexpr size_t kMaxName = 50;
constexpr char kStartCommentPrefixes[] = ";#";
constexpr char kInlineCommentPrefixes[] = ";";

// The cast matters for bytes from 0x80 up, as in UTF-8 or GBK text: isspace is undefined for a
// negative char.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char* SkipLeadingSpace(char* s) {
  while (*s != '\0' && IsSpace(*s)) ++s;
  return s;
}

char* StripTrailingSpace(char* s) {
  char* end = s + std::strlen(s);
  while (end > s && IsSpace(end[-1])) *--end = '\0';
  return s;
}

// The first of `chars` (any character when null) or of an inline comment that follows a blank,
// else the terminating NUL.
char* FindCharsOrComment(char* s, const char* chars) {
  bool wasSpace = false;
  // The NUL test comes first because strchr also matches the terminator of its list. wasSpace
  // starts false, so "k=;x" has the value ";x", while "k= ;x" has an empty one.
  while (*s != '\0' && (chars == nullptr || std::strchr(chars, *s) == nullptr) &&
         !(wasSpace && std::strchr(kInlineCommentPrefixes, *s) != nullptr)) {
    wasSpace = IsSpace(*s);
    ++s;
  }
  return s;
}

void CopyBounded(char* target, const char* source, size_t size) {
  size_t length = std::strlen(source);
  // A 60-byte name is cut to 49 bytes plus the NUL. size must be at least 1, or size - 1 wraps
  // round.
  if (length > size - 1) length = size - 1;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

}  // namespace

extern "C" int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user) {
  if (reader == nullptr || handler == nullptr) return -1;
  char line[INI_MAX_LINE];
  char section[kMaxSection] = "";
  char previousName[kMaxName] = "";
  int lineNumber = 0;
  int error = 0;

  while (reader(line, INI_MAX_LINE, stream) != nullptr) {
    ++lineNumber;
    char* start = line;
    if (lineNumber == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
        static_cast<unsigned char>(start[1]) == 0xBB &&
        static_cast<unsigned char>(start[2]) == 0xBF) {
      start += 3;
    }
    // Stripping also removes the line end, CR included, so a file opened in binary mode needs no
    // special case.
    start = SkipLeadingSpace(StripTrailingSpace(start));

    if (*start == '\0' || std::strchr(kStartCommentPrefixes, *start) != nullptr) {
      continue;  // blank line or comment
    }
    // Tested before '[', so an indented "[x]" after a pair continues that pair. The name test also
    // keeps a first line shifted by the byte-order mark from counting as indented.
    if (previousName[0] != '\0' && start > line) {
      // An indented line continues the previous pair.
      char* end = FindCharsOrComment(start, nullptr);
      *end = '\0';
      StripTrailingSpace(start);
      if (handler(user, section, previousName, start) == 0 && error == 0) error = lineNumber;
    } else if (*start == '[') {
      char* end = FindCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        CopyBounded(section, start + 1, sizeof section);
        // Without this, an indented pair right under the header would continue the last pair of
        // the section before.
        previousName[0] = '\0';
      } else if (error == 0) {
        error = lineNumber;
      }
    } else {
      char* end = FindCharsOrComment(start, "=:");
      if (*end == '=' || *end == ':') {
        *end = '\0';
        char* name = StripTrailingSpace(start);
        char* value = end + 1;
        end = FindCharsOrComment(value, nullptr);
        *end = '\0';
        value = SkipLeadingSpace(value);
        StripTrailingSpace(value);
        CopyBounded(previousName, name, sizeof previousName);
        if (handler(user, section, name, value) == 0 && error == 0) error = lineNumber;
      } else if (error == 0) {
        error = lineNumber;
      }
    }
  }
  return error;
}

namespace {
char* ReadFileLine(char* str, int num, void* stream) {
  return std::fgets(str, num, static_cast<std::FILE*>(stream));
}
}  // namespace

extern "C" int ini_parse_file(std::FILE* file, ini_handler handler, void* user) {
  return ini_parse_stream(ReadFileLine, file, handler, user);
}

extern "C" int ini_parse(const char* filename, ini_handler handler, void* user) {
  std::FILE* file = filename != nullptr ? std::fopen(filename, "rb") : nullptr;
  if (file == nullptr) return -1;
  int result = ini_parse_file(file, handler, user);
  std::fclose(file);
  return result;
}
