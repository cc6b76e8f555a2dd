// The socket calls on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "serve/socket.h"

namespace cardlink {
namespace {

// Winsock is started once for the process and left running to its end: 0, or why it did not.
int StartWinsock() {
  // The static is initialised once even when two threads arrive together, and its result is kept:
  // a failed start is reported again to later callers, not retried.
  static const int failure = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return failure;
}

void MakeNonBlocking(SOCKET socket) {
  u_long on = 1;
  ioctlsocket(socket, FIONBIO, &on);
  // Clears the inherit flag, so that a child process started with inherited handles does not hold
  // the socket open.
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

std::string ErrorText(int code) {
  char text[256] = "";
  // IGNORE_INSERTS leaves placeholders such as %1 in the message as they are, since no arguments
  // are passed for them. If the system has no text for the code, the buffer stays empty.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string message = text;
  // System messages end in a line break (\r\n), which would split the sentence the caller puts the
  // text in.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

Status ListenExclusive(const std::string& address, int port, SocketHandle* listener,
                       int* boundPort) {
  // Winsock has to run before the calls below. WSAStartup returns its error directly, so the code
  // is not asked of WSAGetLastError.
  if (int failure = StartWinsock()) return Status::IoError(ErrorText(failure));
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(static_cast<u_short>(port));
  if (inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) != 1) {
    return Status::InvalidArgument(address);
  }
  SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return Status::IoError(ErrorText(WSAGetLastError()));
  // Without SO_EXCLUSIVEADDRUSE another program could bind the same port with SO_REUSEADDR
  // and take over its connections.
  BOOL on = TRUE;
  setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0) {
    // Kept before closesocket, which may replace the last error.
    int code = WSAGetLastError();
    closesocket(fd);
    // bind answers WSAEACCES, not WSAEADDRINUSE, when another socket holds the port exclusively,
    // so both count as in use.
    return Status::Error(
        code == WSAEADDRINUSE || code == WSAEACCES ? StatusCode::kInUse : StatusCode::kIoError,
        ErrorText(code));
  }
  if (listen(fd, SOMAXCONN) != 0) {
    int code = WSAGetLastError();
    closesocket(fd);
    return Status::IoError(ErrorText(code));
  }
  int length = sizeof socketAddress;
  // Reads back the port the system chose when `port` was 0.
  getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length);
  MakeNonBlocking(fd);
  *listener = static_cast<SocketHandle>(fd);
  *boundPort = ntohs(socketAddress.sin_port);
  return Status::Ok();
}

SocketHandle AcceptConnection(SocketHandle listener) {
  SOCKET fd = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (fd == INVALID_SOCKET) return kNoSocket;
  // accept takes no flags here, so the new socket is set up in a second step before the caller
  // sees it.
  MakeNonBlocking(fd);
  BOOL on = TRUE;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<SocketHandle>(fd);
}

long Receive(SocketHandle socket, char* buffer, size_t size) {
  int got = recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
  if (got >= 0) return got;
  // Winsock reports errors through WSAGetLastError, not errno. Having no data yet is the one error
  // that is no failure.
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

long Send(SocketHandle socket, const char* data, size_t size) {
  int sent = send(static_cast<SOCKET>(socket), data, static_cast<int>(size), 0);
  if (sent >= 0) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

void ShutdownSend(SocketHandle socket) { shutdown(static_cast<SOCKET>(socket), SD_SEND); }

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

void PollSockets(std::vector<PollEntry>* entries, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(entries->size());
  for (size_t i = 0; i < fds.size(); ++i) {
    const PollEntry& entry = (*entries)[i];
    fds[i].fd = static_cast<SOCKET>(entry.socket);
    fds[i].events =
        static_cast<short>((entry.wantRead ? POLLRDNORM : 0) | (entry.wantWrite ? POLLWRNORM : 0));
  }
  int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
  for (size_t i = 0; i < fds.size(); ++i) {
    PollEntry& entry = (*entries)[i];
    // A timeout or a failed WSAPoll clears the results, so that none is left from an earlier call.
    short events = ready > 0 ? fds[i].revents : 0;
    // Winsock says POLLHUP as soon as the peer ends its sending, where POSIX says POLLIN: the
    // peer may still read, so it is the end of the data (for a socket read), not a failure.
    entry.readable = (events & POLLRDNORM) != 0 || (entry.wantRead && (events & POLLHUP) != 0);
    entry.writable = (events & POLLWRNORM) != 0;
    // POLLHUP is left out, unlike on POSIX, because the lines above take it as the end of the
    // data.
    entry.failed = (events & (POLLERR | POLLNVAL)) != 0;
  }
}

// A UDP socket on loopback that sends to itself: Winsock polls sockets only.
Waker::Waker() {
  // A Waker may be built before the first ListenExclusive, so it starts Winsock itself.
  if (StartWinsock() != 0) return;
  SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof self;
  // The order matters: bind with port 0 gets a free port, getsockname writes it into `self`, and
  // connect then aims the socket at its own address. Connected, it can use send without an
  // address, and it receives no datagrams from other senders.
  if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    closesocket(fd);
    return;
  }
  // Drain counts on this: its last recv has to fail on an empty queue instead of waiting.
  MakeNonBlocking(fd);
  readSide_ = writeSide_ = static_cast<SocketHandle>(fd);
}

// Both sides are the same socket here, so it is closed once; closing writeSide_ too would close a
// handle already given back.
Waker::~Waker() { CloseSocket(readSide_); }

void Waker::Wake() {
  char byte = 1;
  // The result is not needed: if the queue has no room, earlier wake-ups are still unread and the
  // socket is readable anyway.
  send(static_cast<SOCKET>(writeSide_), &byte, 1, 0);
}

void Waker::Drain() {
  char buffer[256];
  // Each recv takes one datagram, thus one wake-up, however large the buffer; the loop goes on
  // until none is left.
  while (recv(static_cast<SOCKET>(readSide_), buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace cardlink
