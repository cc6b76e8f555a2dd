// RawConnection on Winsock 2. Winsock has no MSG_DONTWAIT: the socket is made non-blocking once
// connected, and Send waits for room with WSAPoll, up to 2 s each time the socket is full, as
// the POSIX socket's send time-out does.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/raw_connection.h"

namespace testsupport {
namespace {

// Winsock is started once for the test program and left running to its end.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Waits up to `wait` until `socket` is ready for `events`, has failed or was hung up on:
// whether one of them came.
bool WaitFor(SOCKET socket, short events, std::chrono::milliseconds wait) {
  WSAPOLLFD entry = {socket, events, 0};
  return WSAPoll(&entry, 1, static_cast<INT>(wait.count())) > 0;
}

}  // namespace

RawConnection::RawConnection(int port) {
  if (!StartWinsock()) return;
  SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(fd);
    return;
  }
  u_long on = 1;
  ioctlsocket(fd, FIONBIO, &on);
  socket_ = static_cast<std::intptr_t>(fd);
}

RawConnection::~RawConnection() {
  if (connected()) closesocket(static_cast<SOCKET>(socket_));
}

bool RawConnection::Send(const std::string& data) {
  const SOCKET fd = static_cast<SOCKET>(socket_);
  for (size_t sent = 0; sent < data.size();) {
    int n = send(fd, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // Full: wait for room (a failure or hang-up shows in the next send).
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLWRNORM, std::chrono::seconds(2))) return false;
  }
  return true;
}

void RawConnection::EndSending() { shutdown(static_cast<SOCKET>(socket_), SD_SEND); }

bool RawConnection::Poll() {
  char buffer[65536];
  for (;;) {
    int n = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
    if (n > 0) {
      received_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
  }
}

bool RawConnection::Take(std::chrono::milliseconds wait) {
  WaitFor(static_cast<SOCKET>(socket_), POLLRDNORM, wait);
  return Poll();
}

}  // namespace testsupport
