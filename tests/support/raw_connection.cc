// What RawConnection does alike on every platform.
#include "tests/support/raw_connection.h"

namespace testsupport {

bool RawConnection::WaitClosed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The deadline is checked between slices of 50 ms, so the wait can overrun by about one.
    if (!Take(std::chrono::milliseconds(50))) return true;
  }
  return false;
}

int RawConnection::Status() const {
  // "HTTP/1.1 404" is 12 bytes, the least that holds a status.
  if (received_.compare(0, 9, "HTTP/1.1 ") != 0 || received_.size() < 12) return 0;
  return std::stoi(received_.substr(9, 3));
}

}  // namespace testsupport
