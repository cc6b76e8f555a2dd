// The few socket calls the HTTP front end makes, one implementation per platform
// (socket_posix.cc, socket_windows.cc). Every socket is non-blocking and not inherited by
// child processes; accepted ones have TCP_NODELAY, so that an answer goes out as it is written
// instead of waiting for the client's delayed acknowledgement.
//
// The listening socket is exclusive: a second program cannot bind the same address and port
// while it is open (no SO_REUSEPORT on POSIX, SO_EXCLUSIVEADDRUSE on Windows), so that the
// kernel never splits the connections between two services.
#ifndef CARDLINK_SERVE_SOCKET_H_
#define CARDLINK_SERVE_SOCKET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/status.h"

namespace cardlink {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Listens on the numeric IPv4 `address` and `port` (0: any free port), exclusively, and gives
// the socket and the port bound. Fails with kInUse when another holds the port,
// kInvalidArgument when `address` is no numeric IPv4 address, else kIoError with the system's
// error text as the message; the caller words it.
Status ListenExclusive(const std::string& address, int port, SocketHandle* listener,
                       int* boundPort);

// A connection waiting on `listener`, or kNoSocket when none is (or the accept failed).
SocketHandle AcceptConnection(SocketHandle listener);

// What Receive and Send return besides a byte count.
constexpr long kWouldBlock = -1;
constexpr long kSocketFailed = -2;

// Up to `size` bytes: their count, 0 when the peer closed its side, kWouldBlock, kSocketFailed.
long Receive(SocketHandle socket, char* buffer, size_t size);
// Up to `size` bytes sent: their count, kWouldBlock, kSocketFailed.
long Send(SocketHandle socket, const char* data, size_t size);
// Ends the sending side: the peer reads the end of the data, and may still send.
void ShutdownSend(SocketHandle socket);
void CloseSocket(SocketHandle socket);

struct PollEntry {
  SocketHandle socket = kNoSocket;
  bool wantRead = false;
  bool wantWrite = false;
  // After PollSockets:
  bool readable = false;  // data, or the peer closed (Receive tells which)
  bool writable = false;
  bool failed = false;  // an error or hang-up on the socket; a peer that only ended its
                        // sending has not failed (readable, if read, tells it)
};

// Waits until an entry is ready or `timeoutMs` passed; fills the results.
void PollSockets(std::vector<PollEntry>* entries, int timeoutMs);

// Wakes a PollSockets that includes its socket, from any thread.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  bool ok() const { return readSide_ != kNoSocket; }
  SocketHandle socket() const { return readSide_; }
  void Wake();
  // Takes the wake-ups, once PollSockets found the socket readable.
  void Drain();

 private:
  SocketHandle readSide_ = kNoSocket;
  SocketHandle writeSide_ = kNoSocket;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_SOCKET_H_
