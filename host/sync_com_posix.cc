// RQSyncCom over termios.
//
// Baud rates: the standard termios rates from 50 to 4000000; any other value fails open.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "host/host_internal.h"
#include "host/sync_com.h"

namespace {

// Drives a serial line through a file descriptor that open configures and stores in fd_, and that
// send, recv and close then share. A negative fd_ means closed, so send and recv refuse to work
// before a successful open. Reads never block by themselves: recv waits in poll against a deadline
// and reads only once data is reported.
constexpr int kFirstByteTimeoutMs = 500;
constexpr int kQuietTimeoutMs = 50;

// termios takes its own B constants, which need not equal the numeric rate, hence the table. On
// false, *speed is left unset.
bool BaudSpeed(int baud, speed_t* speed) {
  static const std::map<int, speed_t> kSpeeds = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},
      {150, B150},         {200, B200},         {300, B300},         {600, B600},
      {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000},
  };
  auto found = kSpeeds.find(baud);
  if (found == kSpeeds.end()) return false;
  *speed = found->second;
  return true;
}

tcflag_t CharacterSize(int dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

}  // namespace

namespace host_internal {
std::string SerialPortDevice(int n) { return "/dev/ttyS" + std::to_string(n - 1); }
// Here n counts from 1, not from 1001: 1 gives /dev/ttyUSB0 and 16 gives /dev/ttyUSB15.
std::string UsbPortDevice(int n) { return "/dev/ttyUSB" + std::to_string(n - 1); }
}  // namespace host_internal

int RQSyncCom::open(int port, int baud, int dataBits, int parity, int stopBits) {
  // Releases any earlier descriptor, so reopening does not leak one, and a failed open leaves the
  // port closed.
  close();
  speed_t speed;
  if (!BaudSpeed(baud, &speed)) return -2;
  std::string path = DevicePath(port);
  if (path.empty()) return -1;
  // Non-blocking while opening, so that a line without carrier cannot hang us.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return -3;
  }
  cfmakeraw(&settings);
  // CSIZE is a multi-bit field that cfmakeraw has just set to CS8; ORing in CS7 without clearing
  // it would not select 7 bits.
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  settings.c_cflag |= CharacterSize(dataBits) | CLOCAL | CREAD;
  if (parity == 1) settings.c_cflag |= PARENB | PARODD;
  if (parity == 2) settings.c_cflag |= PARENB;
  if (stopBits == 2) settings.c_cflag |= CSTOPB;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With both at 0, read returns at once with whatever is there, leaving all waiting to poll in
  // recv.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &settings) != 0) {
    ::close(fd);
    return -3;
  }
  // Drops bytes queued before the new settings applied, so the first recv does not start with
  // stale input.
  tcflush(fd, TCIOFLUSH);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -3;
  }
  // Stored only after every step succeeded; the failure paths above close the local descriptor
  // themselves.
  fd_ = fd;
  return 0;
}

int RQSyncCom::send(const unsigned char* bytes, unsigned length) {
  if (fd_ < 0) return -1;
  if (bytes == nullptr && length > 0) return -1;
  unsigned written = 0;
  while (written < length) {
    // write may accept only part: if 5 of 8 bytes go, the next pass sends 3 from offset 5.
    ssize_t done = ::write(fd_, bytes + written, length - written);
    if (done > 0) {
      written += static_cast<unsigned>(done);
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else if (done < 0 && errno == EAGAIN) {
      pollfd waiting{fd_, POLLOUT, 0};
      if (poll(&waiting, 1, kFirstByteTimeoutMs) <= 0) return -1;
    } else {
      return -1;
    }
  }
  return static_cast<int>(written);
}

int RQSyncCom::recv(unsigned char* buffer, unsigned size) {
  if (fd_ < 0) return -1;
  if (buffer == nullptr || size == 0) return 0;
  unsigned received = 0;
  int timeout = kFirstByteTimeoutMs;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (received < size) {
    int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    // poll takes a negative time-out as "wait forever"; 0 still picks up data that has already
    // arrived.
    if (wait < 0) wait = 0;
    pollfd waiting{fd_, POLLIN, 0};
    int ready = poll(&waiting, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;                       // quiet long enough, or a poll failure
    if ((waiting.revents & POLLIN) == 0) break;  // hang-up or error without data
    ssize_t done = ::read(fd_, buffer + received, size - received);
    if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (done <= 0) break;
    received += static_cast<unsigned>(done);
    // Each chunk restarts the quiet window: with bytes at 100 ms and 120 ms, the deadline moves to
    // 150 and then 170 ms, when recv returns.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietTimeoutMs);
  }
  return static_cast<int>(received);
}

int RQSyncCom::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_);
  // Cleared even when ::close fails, so a second call cannot close a number the system has since
  // reused.
  fd_ = -1;
  return result == 0 ? 0 : -1;
}
