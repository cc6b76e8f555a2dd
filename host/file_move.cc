// pnxMoveFile: rename, or copy and remove across file systems.
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_internal.h"
#include "host/utility.h"

namespace fs = std::filesystem;

int pnxMoveFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return 0;
  fs::path source(host_internal::PosixPath(from));
  fs::path target(host_internal::PosixPath(to));
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return 0;
  if (fs::exists(target, error)) {
    if (!replace || fs::is_directory(target, error)) return 0;
    if (fs::equivalent(source, target, error)) return 1;
  }
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), error);
    if (error) return 0;
  }
  fs::rename(source, target, error);
  if (!error) return 1;
  if (error != std::errc::cross_device_link) return 0;
  // Another file system: copy beside the target, then rename into place, so that a failed
  // copy never leaves a half-written target.
  fs::path partial = target;
  partial += ".moving";
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(partial, target, error);
  if (error) {
    fs::remove(partial, error);
    return 0;
  }
  fs::remove(source, error);
  return 1;
}
