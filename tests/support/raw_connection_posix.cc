// RawConnection on POSIX sockets: a blocking socket with a send time-out, read with
// MSG_DONTWAIT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "tests/support/raw_connection.h"

namespace testsupport {

RawConnection::RawConnection(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  // socket_ is set only after connect succeeds, so a failed descriptor must be closed here: the
  // destructor would not see it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return;
  }
  socket_ = fd;
}

RawConnection::~RawConnection() {
  if (connected()) close(static_cast<int>(socket_));
}

bool RawConnection::Send(const std::string& data) {
  for (size_t sent = 0; sent < data.size();) {
    // A call may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
    // connection an error return instead of a SIGPIPE that would end the test program.
    ssize_t n =
        send(static_cast<int>(socket_), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void RawConnection::EndSending() { shutdown(static_cast<int>(socket_), SHUT_WR); }

bool RawConnection::Poll() {
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(static_cast<int>(socket_), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      received_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // No data for now means still open; 0 (the service's orderly end) and other errors, such as a
    // reset, count as closed.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool RawConnection::Take(std::chrono::milliseconds wait) {
  pollfd ready = {static_cast<int>(socket_), POLLIN, 0};
  // The result is not needed: after a time-out Poll() finds nothing and returns true.
  poll(&ready, 1, static_cast<int>(wait.count()));
  return Poll();
}

}  // namespace testsupport
