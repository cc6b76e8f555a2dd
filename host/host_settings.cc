// The program folder, the device configuration files and the reset of every host setting.
#include "host/host_settings.h"

#include <map>
#include <mutex>
#include <string>

#include "host/hardware.h"
#include "host/host_internal.h"
#include "host/utility.h"
#include "platform/executable.h"
#include "platform/windows_api.h"

namespace {

struct FolderState {
  std::mutex mutex;
  std::string programFolder;                   // empty: the executable's folder
  std::map<std::string, std::string> configs;  // device directory -> configuration file
};

FolderState& State() {
  // Allocated once and never deleted, so that code running during static destruction at process
  // exit can still lock the mutex.
  static FolderState* state = new FolderState();
  return *state;
}

std::string ExecutableFolder() {
  char path[4096] = {0};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // GetModuleFileNameA returns 0 on failure and the buffer size when the path was cut; neither
  // gives a usable path, so the current folder stands in.
  if (length == 0 || length >= sizeof path) return ".";
  std::string folder = RQString::GetDirectory(std::string(path, length));
  // With an empty folder, the "/hardware/..." that getDevConfigFile appends would start at the
  // file system root.
  return folder.empty() ? "." : folder;
}

}  // namespace

namespace host_internal {
void ResetFolderState() {
  FolderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.programFolder.clear();
  state.configs.clear();
}
}  // namespace host_internal

void HostSettings::SetProgramFolder(const std::string& folder) {
  FolderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.programFolder = folder;
}

std::string HostSettings::ProgramFolder() {
  {
    FolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The return value is copied while the lock is still held, so a concurrent SetProgramFolder
    // cannot change it midway.
    if (!state.programFolder.empty()) return state.programFolder;
  }
  return ExecutableFolder();
}

bool HostSettings::SetExecutablePath(const std::string& path) {
  return platform::NameExecutable(path);
}

void HostSettings::SetDevConfigFile(const std::string& dir, const std::string& path) {
  FolderState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (path.empty()) {
    state.configs.erase(dir);
  } else {
    state.configs[dir] = path;
  }
}

std::string IHardware::getDevConfigFile(const std::string& dir) {
  if (!IsDeviceDirName(dir)) return std::string();
  {
    FolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.configs.find(dir);
    if (found != state.configs.end()) return found->second;
  }
  return HostSettings::ProgramFolder() + "/hardware/" + dir + "/device.ini";
}

void HostSettings::ResetAll() {
  host_internal::ResetFolderState();
  platform::NameExecutable("");
  host_internal::ResetProfileState();
  host_internal::ResetTranslateState();
  host_internal::ResetTraceState();
  host_internal::ResetMessageBoxState();
  host_internal::ResetLogState();
  host_internal::ResetSerialState();
  host_internal::ResetConversionState();
}
