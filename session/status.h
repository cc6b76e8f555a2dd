// Status: what a host-side operation came to, the one way the tool, the service and the code they
// share say what failed. A status is ok, or it carries a code, which code compares and which a
// document or an answer may name, and a message, which a person reads. Who makes the status
// words the message; a layer that does not know the run's language (the socket and HTTP layers
// of the service) leaves the words to its caller and puts the facts in the message: a system's
// error text, a limit, a name.
//
//   Status status = worker.Start();
//   if (!status.ok()) return Fail(status.message());
//
// A status is a small value: copy it, return it, keep it. One that is returned and not looked at
// does not compile (nodiscard); a caller that leaves one aside on purpose casts it to void.
#ifndef CARDLINK_SESSION_STATUS_H_
#define CARDLINK_SESSION_STATUS_H_

#include <string>
#include <utility>

namespace cardlink {

// The kinds of failure. Code compares these; StatusCodeName gives the stable name a log or a
// document carries.
enum class StatusCode {
  kOk,
  kInvalidArgument,  // what was asked is refused as asked: a value, an option, a request
  kNotFound,         // a file, a folder or a library that is not there
  kIoError,          // a file, folder or socket operation failed
  kInUse,            // another holds it: a port bound, a reader busy with another read
  kNotReady,         // not (yet) able to: the reader is not initialised, no wake-up channel
  kTimedOut,         // an answer did not come in time
  kStopped,          // the operation ended because its owner is stopping
  kInternal,         // a fault of this program
};
const char* StatusCodeName(StatusCode code);  // "ok", "invalid-argument", ...

class [[nodiscard]] Status {
 public:
  // Ok.
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(StatusCode code, std::string message) {
    return Status(code == StatusCode::kOk ? StatusCode::kInternal : code, std::move(message));
  }
  static Status InvalidArgument(std::string message) {
    return Error(StatusCode::kInvalidArgument, std::move(message));
  }
  static Status NotFound(std::string message) {
    return Error(StatusCode::kNotFound, std::move(message));
  }
  static Status IoError(std::string message) {
    return Error(StatusCode::kIoError, std::move(message));
  }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  // Empty when ok.
  const std::string& message() const { return message_; }
  // "ok", or the code's name and the message: "in-use: …".
  std::string ToString() const;

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

}  // namespace cardlink

#endif  // CARDLINK_SESSION_STATUS_H_
