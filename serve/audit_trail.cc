// The audit trail of the service's reads.
#include "serve/audit_trail.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include "cards/card_kinds.h"
#include "session/output.h"

namespace cardlink {
namespace {

// A value of the line: printable, without blanks (which part the keys), `-` when empty.
std::string Field(const std::string& value) {
  // Blanks are replaced because they separate the keys of the line: a value such as "a b=c" would
  // otherwise read as a second key.
  std::string field = PrintableLine(value);
  for (char& c : field) {
    if (c == ' ' || c == '\t') c = '_';
  }
  return field.empty() ? "-" : field;
}

// A missing key or a value that is not a string gives an empty string, which Field prints as `-`.
// Without the type test, get would throw on a number or a null.
std::string Text(const nlohmann::ordered_json& document, const char* key) {
  auto found = document.find(key);
  return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string MaskedNumber(const std::string& number) {
  constexpr size_t kFirst = 6;
  constexpr size_t kLast = 4;
  // At 10 characters or fewer the two kept ends would meet or overlap and show the whole number.
  // With 11, six and four are kept and one `*` stands between them.
  if (number.size() <= kFirst + kLast) return std::string(number.size(), '*');
  return number.substr(0, kFirst) + std::string(number.size() - kFirst - kLast, '*') +
         number.substr(number.size() - kLast);
}

std::string AuditLine(std::chrono::system_clock::time_point when, const std::string& origin,
                      const nlohmann::ordered_json& document) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char stamp[32] = "";
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The number is the read's number string, whatever the kind calls it; a read without a card
  // has none.
  std::string number;
  auto fields = document.find("fields");
  constexpr size_t kNumberAt = static_cast<size_t>(card_kinds::ReadString::kNumber);
  if (fields != document.end() && fields->is_array() && fields->size() > kNumberAt &&
      (*fields)[kNumberAt].is_string()) {
    number = (*fields)[kNumberAt].get<std::string>();
  }
  auto result = document.find("result");
  // The type is tested before the value is taken, so a "result" that is no boolean counts as no
  // read, and the card is then written as `-`.
  const bool read = result != document.end() && result->is_boolean() && result->get<bool>();
  return std::string("audit ") + stamp + " origin=" + Field(origin) +
         " card=" + Field(read ? Text(document, "cardType") : std::string()) +
         " number=" + Field(MaskedNumber(number)) + " result=" + Field(Text(document, "outcome")) +
         " reason=" + Field(Text(document, "reason"));
}

void AuditTrail::Record(const std::string& origin, const nlohmann::ordered_json& document) const {
  if (sink_) sink_(AuditLine(std::chrono::system_clock::now(), origin, document));
}

AuditFile::AuditFile(std::string path, std::uintmax_t maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep) {}

// With keep_ 3: .3 is removed, .2 becomes .3, .1 becomes .2, then the live file becomes .1. Going
// from the oldest down keeps a rename from landing on a file not yet moved. Errors are passed
// over, since gaps in the series are normal while it fills.
void AuditFile::TurnOver() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::remove(path_ + "." + std::to_string(keep_), error);
  for (int n = keep_ - 1; n >= 1; --n) {
    fs::rename(path_ + "." + std::to_string(n), path_ + "." + std::to_string(n + 1), error);
  }
  fs::rename(path_, path_ + ".1", error);
}

bool AuditFile::Append(const std::string& line) {
  // The lock spans the size check, the turnover and the write, so two threads cannot both turn the
  // file over for the same line.
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path_, error);
  // The 1 is for the newline, which binary mode keeps to one byte on Windows too. When the size
  // cannot be read, as before the first line, nothing is turned over.
  if (!error && size + line.size() + 1 > maxBytes_) TurnOver();
  std::ofstream out(path_, std::ios::app | std::ios::binary);
  out << line << "\n";
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace cardlink
