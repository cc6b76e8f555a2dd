// Which device a serial port number stands for, on every platform, first match wins:
//   1. the device that HostSettings::SetSerialDevice set for it (the tool's or a test's);
//   2. for a USB port, the COM port that the shared file .\config\hardware.ini names for it in
//      section "usb-serial" under its number ("1001 = COM5", COM1 to COM255);
//   3. serial port n (1..16) or USB port n (1001..1016 for n = 1..16) under the platform's name
//      for it (host_internal::SerialPortDevice and UsbPortDevice, in sync_com_posix.cc and
//      sync_com_win.cc); a platform without a name of its own for USB ports gives none.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/sync_com.h"
#include "host/utility.h"
#include "vendor/sdtapi.h"

namespace {

struct SerialState {
  std::mutex mutex;
  std::map<int, std::string> devices;  // port number -> device path set by the tool or a test
};

SerialState& State() {
  static SerialState* state = new SerialState();
  return *state;
}

// The COM port number that config\hardware.ini names for USB port `port`, or 0.
int MappedComPort(int port) {
  char value[32] = {0};
  pnxGetPrivateProfileString("usb-serial", std::to_string(port).c_str(), "", value, sizeof value,
                             ".\\config\\hardware.ini");
  const std::string text = value;
  if (text.size() < 4 || text.size() > 6) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if ((text[i] | 0x20) != "com"[i]) return 0;
  }
  int number = 0;
  for (size_t i = 3; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    number = number * 10 + (text[i] - '0');
  }
  return number >= 1 && number <= 255 && text[3] != '0' ? number : 0;
}

}  // namespace

namespace host_internal {
void ResetSerialState() {
  SerialState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.devices.clear();
}
}  // namespace host_internal

void HostSettings::SetSerialDevice(int port, const std::string& path) {
  SerialState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (path.empty()) {
    state.devices.erase(port);
  } else {
    state.devices[port] = path;
  }
}

extern "C" void cardhost_SetSerialDevice(int port, const char* path) {
  HostSettings::SetSerialDevice(port, path != nullptr ? path : "");
}

std::string RQSyncCom::DevicePath(int port) {
  {
    SerialState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.devices.find(port);
    if (found != state.devices.end()) return found->second;
  }
  if (SdtIsUsbPort(port)) {
    const int com = MappedComPort(port);
    if (com != 0) return host_internal::SerialPortDevice(com);
    return host_internal::UsbPortDevice(SdtUsbPortNumber(port));
  }
  if (port > 0) return host_internal::SerialPortDevice(port);
  return std::string();
}

RQSyncCom::RQSyncCom() : fd_(-1) {}

RQSyncCom::~RQSyncCom() { close(); }
