// Status values (session/status.h).
#include "session/status.h"

namespace cardlink {

const char* StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::kOk:
      return "ok";
    case StatusCode::kInvalidArgument:
      return "invalid-argument";
    case StatusCode::kNotFound:
      return "not-found";
    case StatusCode::kIoError:
      return "io-error";
    case StatusCode::kInUse:
      return "in-use";
    case StatusCode::kNotReady:
      return "not-ready";
    case StatusCode::kTimedOut:
      return "timed-out";
    case StatusCode::kStopped:
      return "stopped";
    case StatusCode::kInternal:
      return "internal";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer. The switch
  // has no default, so a compiler that warns of unhandled enumerators can point at a code added
  // without a name.
  return "internal";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text = StatusCodeName(code_);
  // With an empty message the name stands alone: IoError("") gives "io-error", with no colon.
  if (!message_.empty()) text += ": " + message_;
  return text;
}

}  // namespace cardlink
