// RQSyncCom: a synchronous serial port (termios on POSIX).
//
// Port numbers map to devices as the host's numbering says: serial n is /dev/ttyS(n-1), USB n
// (1001..1016) is /dev/ttyUSB(n-1001) (on Windows: serial n is \\.\COMn and a USB port has
// no device of its own), unless HostSettings::SetSerialDevice points the number at another
// device (a pseudo-terminal in tests) or, for a USB port, section "usb-serial" of
// .\config\hardware.ini names a COM port for it ("1001 = COM5"; see serial_ports.cc). open(port,
// baud, dataBits, parity, stopBits) sets the line raw at that baud; dataBits 5..8 (other values
// give 8), parity and stop bits in the Windows codes (parity 0 none, 1 odd, 2 even; stop bits 0
// one, 2 two; other values none and one). The baud is one of the standard termios rates, 50 to
// 4000000; any other value fails. It returns 0, or a negative value when the device cannot be
// opened or set up. recv waits at most 500 ms for the first byte, then collects bytes until the
// line has been quiet for 50 ms or the buffer is full, and returns the number of bytes received (0
// on time-out, negative when the port is not open).
#ifndef CARDLINK_HOST_SYNC_COM_H_
#define CARDLINK_HOST_SYNC_COM_H_

#include <string>

#include "host/host_api.h"

class HOST_API RQSyncCom {
 public:
  RQSyncCom();
  virtual ~RQSyncCom();
  RQSyncCom(const RQSyncCom&) = delete;
  RQSyncCom& operator=(const RQSyncCom&) = delete;

  int open(int port, int baud, int dataBits, int parity, int stopBits);
  // Writes every byte; returns the number written or a negative value.
  int send(const unsigned char* bytes, unsigned length);
  int recv(unsigned char* buffer, unsigned size);
  int close();

  // The device path that `port` maps to.
  static std::string DevicePath(int port);

 private:
  int fd_;

  friend struct SyncComLayoutCheck;
};

// The module keeps an RQSyncCom on its stack: the host's must be this one, the virtual table
// pointer and one int.
struct SyncComLayoutCheck {
  HOST_LAYOUT_CHECKS_BEGIN
  static_assert(offsetof(RQSyncCom, fd_) == sizeof(void*) &&
                    sizeof(RQSyncCom) ==
                        host_layout::Next(sizeof(void*), sizeof(int), alignof(RQSyncCom)),
                "RQSyncCom holds its virtual table pointer and one int");
#if HOST_LAYOUT_LINUX_X86_64
  static_assert(sizeof(RQSyncCom) == 16, "RQSyncCom is 16 bytes");
#endif
  HOST_LAYOUT_CHECKS_END
};

#endif  // CARDLINK_HOST_SYNC_COM_H_
