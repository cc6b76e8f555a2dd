// RawConnection: one TCP connection to a service on this machine's loopback address, for the
// bytes no HTTP client would send and the clients that do not read. Sends block at most 2 s;
// what arrives is taken without blocking and kept. One implementation per platform
// (raw_connection_posix.cc, raw_connection_windows.cc); what is common is in raw_connection.cc.
#ifndef CARDLINK_TESTS_SUPPORT_RAW_CONNECTION_H_
#define CARDLINK_TESTS_SUPPORT_RAW_CONNECTION_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace testsupport {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return socket_ != kNoSocket; }

  // Sends all of `data`; false once the service has closed or reset the connection.
  bool Send(const std::string& data);
  // Ends the sending side, as a client does that has nothing more to say: the service reads
  // the end of the data, and its answer still arrives.
  void EndSending();
  // Takes what has arrived, without waiting; false once the service closed its side.
  bool Poll();
  // Waits up to `wait` for bytes, then takes what has arrived; false once the service closed
  // its side.
  bool Take(std::chrono::milliseconds wait);
  // Waits until the service closes the connection, at most `timeout`; whether it did.
  bool WaitClosed(std::chrono::milliseconds timeout);
  // The status of the first answer received, 0 before one came.
  int Status() const;
  const std::string& received() const { return received_; }

 private:
  // A POSIX descriptor or a Winsock SOCKET.
  static constexpr std::intptr_t kNoSocket = -1;
  std::intptr_t socket_ = kNoSocket;
  std::string received_;
};

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_RAW_CONNECTION_H_
