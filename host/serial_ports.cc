// Which device a serial port number stands for, on every platform: the device that
// HostSettings::SetSerialDevice set for it (the tool's or a test's), else serial port n
// (1..16) or USB port n (1001..1016 for n = 1..16) under the platform's name for it
// (host_internal::SerialPortDevice and UsbPortDevice, in sync_com_posix.cc and sync_com_win.cc).
#include <map>
#include <mutex>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/sync_com.h"

namespace {

struct SerialState {
  std::mutex mutex;
  std::map<int, std::string> devices;  // port number -> device path set by the tool or a test
};

SerialState& State() {
  static SerialState* state = new SerialState();
  return *state;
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

std::string RQSyncCom::DevicePath(int port) {
  {
    SerialState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.devices.find(port);
    if (found != state.devices.end()) return found->second;
  }
  if (port > 1000) return host_internal::UsbPortDevice(port - 1000);
  if (port > 0) return host_internal::SerialPortDevice(port);
  return std::string();
}

RQSyncCom::RQSyncCom() : fd_(-1) {}

RQSyncCom::~RQSyncCom() { close(); }
