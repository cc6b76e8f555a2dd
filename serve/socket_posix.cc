// The socket calls on POSIX.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "serve/socket.h"

namespace cardlink {
namespace {

// The status flags are read first so that O_NONBLOCK is added to them; setting it alone would
// clear the others.
void MakeNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

Status ListenExclusive(const std::string& address, int port, SocketHandle* listener,
                       int* boundPort) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(static_cast<uint16_t>(port));
  // Only a dotted address gives 1. A host name such as localhost gives 0 and ends here, before
  // there is a socket to close.
  if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) {
    return Status::InvalidArgument(address);
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::IoError(std::strerror(errno));
  // SO_REUSEADDR lets a restarted service bind while the last one's connections linger in
  // TIME_WAIT; on Linux it never lets two sockets listen on the same port. SO_REUSEPORT would,
  // and is kept off.
  int on = 1;
  int off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef SO_REUSEPORT
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &off, sizeof off);
#endif
  if (bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0) {
    // The error is kept before close, which may overwrite errno.
    int code = errno;
    close(fd);
    return Status::Error(code == EADDRINUSE ? StatusCode::kInUse : StatusCode::kIoError,
                         std::strerror(code));
  }
  if (listen(fd, SOMAXCONN) != 0) {
    int code = errno;
    close(fd);
    return Status::IoError(std::strerror(code));
  }
  socklen_t length = sizeof socketAddress;
  // For port 0 the system chose the port in bind, so the address is read back to learn which one
  // the caller got.
  getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length);
  MakeNonBlocking(fd);
  *listener = fd;
  *boundPort = ntohs(socketAddress.sin_port);
  return Status::Ok();
}

SocketHandle AcceptConnection(SocketHandle listener) {
  // On Linux an accepted socket does not take over the listener's O_NONBLOCK, so both flags are
  // given here. Set in the same call, they leave no moment in which another thread's fork and exec
  // could inherit the descriptor.
  int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return kNoSocket;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

long Receive(SocketHandle socket, char* buffer, size_t size) {
  for (;;) {
    ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    // A signal came before any byte moved; trying again keeps that from looking like a failed
    // connection.
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kSocketFailed;
  }
}

long Send(SocketHandle socket, const char* data, size_t size) {
  for (;;) {
    // Without MSG_NOSIGNAL, sending to a peer that has gone raises SIGPIPE, which by default ends
    // the process. With it the call fails and the caller gets kSocketFailed.
    ssize_t sent = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kSocketFailed;
  }
}

void ShutdownSend(SocketHandle socket) { shutdown(static_cast<int>(socket), SHUT_WR); }

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

void PollSockets(std::vector<PollEntry>* entries, int timeoutMs) {
  std::vector<pollfd> fds(entries->size());
  for (size_t i = 0; i < fds.size(); ++i) {
    const PollEntry& entry = (*entries)[i];
    // poll skips a negative descriptor and reports nothing for it, so an entry left at kNoSocket
    // keeps its place but is never ready.
    fds[i].fd = static_cast<int>(entry.socket);
    fds[i].events =
        static_cast<short>((entry.wantRead ? POLLIN : 0) | (entry.wantWrite ? POLLOUT : 0));
  }
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  for (size_t i = 0; i < fds.size(); ++i) {
    PollEntry& entry = (*entries)[i];
    // After a timeout (0) or an interrupted or failed poll (-1) the results are all set to false,
    // so none is left over from an earlier call.
    short events = ready > 0 ? fds[i].revents : 0;
    entry.readable = (events & POLLIN) != 0;
    entry.writable = (events & POLLOUT) != 0;
    entry.failed = (events & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
}

// Both ends are non-blocking: Wake must not wait on a full pipe, and Drain must stop at an empty
// one. If the pipe cannot be made, both sides stay kNoSocket and ok() is false.
Waker::Waker() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  readSide_ = fds[0];
  writeSide_ = fds[1];
}

Waker::~Waker() {
  CloseSocket(readSide_);
  CloseSocket(writeSide_);
}

void Waker::Wake() {
  char byte = 1;
  ssize_t ignored = write(static_cast<int>(writeSide_), &byte, 1);  // a full pipe wakes too
  (void)ignored;
}

void Waker::Drain() {
  char buffer[256];
  // Reads until the pipe is empty, so many wake-ups end as one. A byte left behind would make the
  // next PollSockets return at once.
  while (read(static_cast<int>(readSide_), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace cardlink
