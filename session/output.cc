// Printable terminal text, JSON output and the check of written output.
#include "session/output.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/slashes.h"
#include "session/exit_codes.h"
#include "session/texts.h"

namespace cardlink {

namespace {
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
}  // namespace

// The table is built at the first call and lives until the program ends, so callers may keep the
// reference. Codes are strings because one row, "128+N", stands for a range.
const std::vector<ExitCodeRow>& ExitCodeTable() {
  static const std::vector<ExitCodeRow> table = {
      {"0", Text::kExit0}, {"1", Text::kExit1}, {"2", Text::kExit2}, {"3", Text::kExit3},
      {"4", Text::kExit4}, {"5", Text::kExit5}, {"6", Text::kExit6}, {"128+N", Text::kExitSignal},
  };
  return table;
}

const std::vector<ExitCodeRow>& ServeExitCodeTable() {
  static const std::vector<ExitCodeRow> table = {
      {"0", Text::kExitServe0}, {"1", Text::kExitServe1},          {"2", Text::kExit2},
      {"3", Text::kExitServe3}, {"128+N", Text::kExitServeSignal},
  };
  return table;
}

// Walks the text one UTF-8 sequence at a time. A malformed sequence costs one replacement for its
// first byte, and decoding resumes at the next byte; a well-formed C1 control is replaced whole.
// So C0 AF, an overlong form, gives two replacements, and C2 9B gives one.
std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += ' ';
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or a lead that
    // UTF-8 does not have.
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // The last byte of the sequence must lie inside the text: E4 BA at the end needs index 2 of a
    // size of 2, so it is invalid and nothing past the end is read.
    bool valid = extra > 0 && i + static_cast<size_t>(extra) < text.size();
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    unsigned codePoint = valid ? c & (0x3Fu >> extra) : 0;
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      codePoint = (codePoint << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8; C1 controls (U+0080..U+009F) are
    // controls: each sequence is replaced as one character.
    static const unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
    // The test of valid must stay first, because extra may be -1 here and would index before
    // kLeast.
    if (!valid || codePoint < kLeast[extra] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Sequences that get this far decode to 0x80 or more, so this catches just the C1 range: C2 9B
    // is 2 << 6 | 0x1B = 0x9B.
    if (codePoint <= 0x9F) {
      out += kReplacement;
      i += static_cast<size_t>(extra) + 1;
      continue;
    }
    out.append(text, i, static_cast<size_t>(extra) + 1);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Breaks are turned into blanks before Printable runs, since it would replace each one with
// U+FFFD.
std::string PrintableLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF is one break.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // No blank is added at the start or after another blank, so several breaks in a row leave a
      // single one.
      if (!line.empty() && line.back() != ' ') line += ' ';
      continue;
    }
    line += text[i];
  }
  return Printable(line);
}

void PrintJson(const Json& document) {
  std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void PrintError(const std::string& message) {
  std::fprintf(stderr, "cardlink: %s\n", PrintableLine(message).c_str());
}

void PrintWarning(const std::string& message) {
  std::fprintf(stderr, "cardlink: %s\n", PrintableLine(Say(Text::kWarning, {message})).c_str());
}

bool OutputWritten() {
  static bool reported = false;
  // Cleared so that an errno left by some earlier call is not taken for the reason of this
  // failure.
  errno = 0;
  // The flush brings out errors of data still buffered; ferror remembers a write that failed
  // before this call.
  bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!ok && !reported) {
    reported = true;
    // Saved at once, because the calls that follow may change errno.
    int error = errno;
    if (error == 0) {
      // The write that failed was an earlier one, and its errno is gone: one more write (of
      // a line end) tells why.
      std::clearerr(stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
      error = errno;
    }
    // The usual reasons in the run's language; the system's words (English) for the others.
    std::string why = error == ENOSPC  ? Say(Text::kErrorDiskFull)
                      : error == EPIPE ? Say(Text::kErrorPipeClosed)
                      : error != 0     ? std::strerror(error)
                                       : std::string("write error");
    PrintError(Say(Text::kErrorCannotWriteOutput, {why}));
  }
  return ok;
}

// The length comes from the lead byte alone, so the text should be valid UTF-8. For E9 99 88 the
// code point is 0x9648, at least 0x2E80, and counts as two columns; with an "a" after it the
// result is 3.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    unsigned codePoint = c;
    if (length == 3 && i + 2 < text.size()) {
      codePoint = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3Fu) << 6 | (text[i + 2] & 0x3Fu);
    }
    columns += length == 3 && codePoint >= 0x2E80 ? 2 : 1;
    i += length;
  }
  return columns;
}

std::string PadToColumns(const std::string& text, size_t columns) {
  const size_t used = Columns(text);
  // The comparison also protects the subtraction, which is unsigned and would wrap for a text
  // wider than the column.
  return used >= columns ? text : text + std::string(columns - used, ' ');
}

std::string PlatformPath(const std::string& path) {
#if defined(_WIN32)
  return path;
#else
  return platform_paths::WithSlashes(path);
#endif
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  // The overload with an error code reports failure without throwing. The path need not exist.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

bool IsFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts as a file; a folder or a
  // missing path does not.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace cardlink
