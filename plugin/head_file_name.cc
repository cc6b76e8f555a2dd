// The head-file name under its lock (plugin/head_file_name.h).
#include "plugin/head_file_name.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace sdt_plugin {

namespace {

// Guards the head-file name of every reader.
std::mutex g_headFileNameMutex;

}  // namespace

void StoreHeadFileName(char* buffer, size_t size, const std::string& name) {
  std::lock_guard<std::mutex> lock(g_headFileNameMutex);
  std::memset(buffer, 0, size);
  std::memcpy(buffer, name.data(), std::min(name.size(), size - 1));
}

std::string LoadHeadFileName(const char* buffer, size_t size) {
  std::lock_guard<std::mutex> lock(g_headFileNameMutex);
  return std::string(buffer, strnlen(buffer, size));
}

}  // namespace sdt_plugin
