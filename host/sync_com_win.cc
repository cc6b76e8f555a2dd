// RQSyncCom over the Windows communications API: CreateFile on \\.\COMn, SetCommState,
// SetCommTimeouts, ReadFile and WriteFile.
//
// Port numbers: serial n is \\.\COMn. A USB port has no device of its own: the virtual COM
// port of a reader on USB has whatever number Windows gave it, and taking COM n for USB n would
// send the reader's frames to the device on that serial port. A USB port is used only as
// config\hardware.ini or HostSettings::SetSerialDevice maps it (serial_ports.cc); without a
// mapping its open fails. The handle is kept in the class's int member: Windows handles are 32-bit
// values even in 64-bit processes, so they survive the round trip through an int.
#include <string>

#include "host/host_internal.h"
#include "host/sync_com.h"
#include "platform/windows_api.h"

namespace {

constexpr DWORD kFirstByteTimeoutMs = 500;
constexpr DWORD kQuietTimeoutMs = 50;

HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

int FromHandle(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

// Read time-outs under which ReadFile returns at once with what has arrived, or waits up to
// `waitMs` for the first byte when nothing has.
bool SetReadWait(HANDLE handle, DWORD waitMs) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = waitMs;
  timeouts.WriteTotalTimeoutConstant = kFirstByteTimeoutMs;
  return SetCommTimeouts(handle, &timeouts) != 0;
}

}  // namespace

namespace host_internal {
std::string SerialPortDevice(int n) { return "\\\\.\\COM" + std::to_string(n); }
// No device without a mapping (serial_ports.cc).
std::string UsbPortDevice(int) { return std::string(); }
}  // namespace host_internal

int RQSyncCom::open(int port, int baud, int dataBits, int parity, int stopBits) {
  close();
  if (baud <= 0) return -2;
  std::string path = DevicePath(port);
  if (path.empty()) return -1;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (GetCommState(handle, &settings) == 0) {
    CloseHandle(handle);
    return -3;
  }
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = static_cast<BYTE>(dataBits >= 5 && dataBits <= 8 ? dataBits : 8);
  settings.Parity = static_cast<BYTE>(parity == 1   ? ODDPARITY
                                      : parity == 2 ? EVENPARITY
                                                    : NOPARITY);
  settings.StopBits = static_cast<BYTE>(stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT);
  settings.fBinary = TRUE;
  settings.fParity = parity == 1 || parity == 2 ? TRUE : FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDtrControl = DTR_CONTROL_ENABLE;
  settings.fRtsControl = RTS_CONTROL_ENABLE;
  settings.fDsrSensitivity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
  if (SetCommState(handle, &settings) == 0 || !SetReadWait(handle, kFirstByteTimeoutMs)) {
    CloseHandle(handle);
    return -3;
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
  fd_ = FromHandle(handle);
  return 0;
}

int RQSyncCom::send(const unsigned char* bytes, unsigned length) {
  if (fd_ < 0) return -1;
  if (bytes == nullptr && length > 0) return -1;
  HANDLE handle = ToHandle(fd_);
  unsigned written = 0;
  while (written < length) {
    DWORD done = 0;
    if (WriteFile(handle, bytes + written, length - written, &done, nullptr) == 0 || done == 0) {
      return -1;
    }
    written += done;
  }
  return static_cast<int>(written);
}

int RQSyncCom::recv(unsigned char* buffer, unsigned size) {
  if (fd_ < 0) return -1;
  if (buffer == nullptr || size == 0) return 0;
  HANDLE handle = ToHandle(fd_);
  unsigned received = 0;
  DWORD wait = kFirstByteTimeoutMs;
  while (received < size) {
    if (!SetReadWait(handle, wait)) break;
    DWORD done = 0;
    if (ReadFile(handle, buffer + received, size - received, &done, nullptr) == 0) break;
    if (done == 0) break;  // quiet long enough
    received += done;
    wait = kQuietTimeoutMs;
  }
  return static_cast<int>(received);
}

int RQSyncCom::close() {
  if (fd_ < 0) return 0;
  BOOL closed = CloseHandle(ToHandle(fd_));
  fd_ = -1;
  return closed != 0 ? 0 : -1;
}
