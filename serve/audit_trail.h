// AuditTrail: one line for each read of the service, for the administrator who must tell which
// page read a card, when, and how it ended, without a log that holds the card's data:
//
//   audit 2027-01-03T15:40:02Z origin=https://checkin.example.com card=resident
//     number=110105********1239 result=card reason=ok
//
// (one line). The time is UTC; the origin is the page's (`-` for a request without one, as the
// service's own page sends its event stream); card is the kind's name of the read documents
// (`-` when no card was read); the number keeps its first 6 and last 4 characters, the others
// are `*` (a number of 10 characters or fewer is all `*`). Never a name, an address or a
// photo: the line is made from the kind, the number, the outcome and the reason only. Its keys
// are fixed, in every language, for the tools that read logs.
//
// Where the lines go is the caller's: on Linux the service's log (stderr, the journal under
// the user unit); on Windows a file in the program data folder that AuditFile turns over when
// it grows.
#ifndef CARDLINK_SERVE_AUDIT_TRAIL_H_
#define CARDLINK_SERVE_AUDIT_TRAIL_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace cardlink {

// `number` with all but its first 6 and last 4 characters replaced by `*`.
std::string MaskedNumber(const std::string& number);

// The line of one read: its time, the page's origin (empty: none), and its read document
// (the service's, as `cardlink read --json` has it).
std::string AuditLine(std::chrono::system_clock::time_point when, const std::string& origin,
                      const nlohmann::ordered_json& document);

class AuditTrail {
 public:
  using Sink = std::function<void(const std::string& line)>;
  // No sink: nothing is recorded (the settings turned the audit off).
  explicit AuditTrail(Sink sink) : sink_(std::move(sink)) {}

  void Record(const std::string& origin, const nlohmann::ordered_json& document) const;
  bool on() const { return static_cast<bool>(sink_); }

 private:
  Sink sink_;
};

// A log file that is turned over when it would grow past `maxBytes`: the file becomes
// `<path>.1`, an older `<path>.1` becomes `<path>.2`, and so on up to `keep` old files; the
// oldest goes. Lines are appended whole and flushed.
class AuditFile {
 public:
  AuditFile(std::string path, std::uintmax_t maxBytes, int keep);
  // False when the line could not be written.
  bool Append(const std::string& line);

 private:
  void TurnOver();

  std::string path_;
  std::uintmax_t maxBytes_;
  int keep_;
  std::mutex mutex_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_AUDIT_TRAIL_H_
