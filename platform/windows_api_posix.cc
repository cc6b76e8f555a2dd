// POSIX implementation of the Windows API subset declared in windows_api.h.
#include <dlfcn.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/executable.h"
#include "platform/library_file.h"
#include "platform/library_load.h"
#include "platform/slashes.h"
#include "platform/waits.h"
#include "platform/windows_api.h"

namespace {

// The executable path that NameExecutable set; empty: the process's own.
struct NamedExecutable {
  std::mutex mutex;
  std::string path;
};

NamedExecutable& Named() {
  static NamedExecutable* named = new NamedExecutable();
  return *named;
}

std::string ToPosixPath(const char* path) { return platform_paths::WithSlashes(path); }

void RecordFailure(const std::string& path, const std::string& reason) {
  platform::LibraryLoadFailure failure;
  failure.path = path;
  failure.reason = reason;
  platform::RecordLibraryLoadFailure(failure);
}

// A file as the file system names it: the same path with the same identity is the same file.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  long long modifiedNs;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNs == other.modifiedNs;
  }
};

// The library files whose headers were found sound, by path: a load of the same file again
// (each initialisation of a host that initialises more than once) does not read them again.
// A file replaced, grown or cut since has another identity and is looked at anew.
struct InspectedFiles {
  std::mutex mutex;
  std::map<std::string, FileIdentity> sound;
};

InspectedFiles& Inspected() {
  static InspectedFiles* inspected = new InspectedFiles();
  return *inspected;
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  *identity = FileIdentity{
      status.st_dev, status.st_ino, status.st_size,
      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
  return true;
}

// Why dlopen must not be given `path`, in dlerror's manner ("<path>: <why>"); empty when the
// file is a complete shared object of this process's class and machine. dlopen maps the
// segments that the program headers name without checking them against the file's size, and
// touching a page past the end of the file raises SIGBUS: a truncated library must stop here.
// Missing and unreadable files are left to dlopen, which says so itself.
std::string InspectBeforeDlopen(const std::string& path) {
  using platform::LibraryFile;
  using platform::LibraryFileKind;
  platform::LibraryFileInfo info = LibraryFile::Inspect(path);
  switch (info.kind) {
    case LibraryFileKind::kMissing:
    case LibraryFileKind::kUnreadable:
      return std::string();
    case LibraryFileKind::kNotAFile:
      return path + ": " + LibraryFile::DetailText(info.detail) + ", not a shared library";
    case LibraryFileKind::kNotALibrary:
      return path + ": invalid ELF header (" + LibraryFile::DetailText(info.detail) + ")";
    case LibraryFileKind::kTruncated:
      return path + ": file too short (" + LibraryFile::DetailText(info.detail) + ")";
    case LibraryFileKind::kLibrary:
      break;
  }
  if (LibraryFile::FitsThisProcess(info)) return std::string();
  platform::LibraryFileInfo self = LibraryFile::ThisProcess();
  if (info.format != self.format) return path + ": invalid ELF header (a Windows DLL)";
  if (info.bits != self.bits) {
    return path + ": wrong ELF class: ELFCLASS" + std::to_string(info.bits) + " (a " +
           std::to_string(info.bits) + "-bit library in a " + std::to_string(self.bits) +
           "-bit process)";
  }
  return path + ": ELF file for machine " + LibraryFile::MachineName(info.format, info.machine) +
         ", this process is " + LibraryFile::MachineName(self.format, self.machine);
}

// InspectBeforeDlopen's verdict, reading the headers only on the first load of a file.
std::string RefusalBeforeDlopen(const std::string& path) {
  FileIdentity identity{};
  if (!IdentityOf(path, &identity)) return std::string();  // left to dlopen, as above
  InspectedFiles& inspected = Inspected();
  {
    std::lock_guard<std::mutex> lock(inspected.mutex);
    auto found = inspected.sound.find(path);
    if (found != inspected.sound.end() && found->second == identity) return std::string();
  }
  std::string refusal = InspectBeforeDlopen(path);
  std::lock_guard<std::mutex> lock(inspected.mutex);
  if (refusal.empty()) {
    inspected.sound[path] = identity;
  } else {
    inspected.sound.erase(path);
  }
  return refusal;
}

}  // namespace

namespace platform {

bool NameExecutable(const std::string& path) {
  NamedExecutable& named = Named();
  std::lock_guard<std::mutex> lock(named.mutex);
  named.path = path;
  return true;
}

bool RouteModuleExecutable(HMODULE, const std::string&) { return true; }

}  // namespace platform

extern "C" {

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  {
    NamedExecutable& named = Named();
    std::lock_guard<std::mutex> lock(named.mutex);
    if (!named.path.empty()) {
      // Cut to the buffer as Windows does, always ended by a NUL.
      size_t length = std::min<size_t>(named.path.size(), size - 1);
      std::memcpy(buffer, named.path.data(), length);
      buffer[length] = '\0';
      return static_cast<DWORD>(length);
    }
  }
  ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
  if (length < 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

HMODULE LoadLibraryA(const char* path) {
  if (path == nullptr) return nullptr;
  std::string posixPath = ToPosixPath(path);
  // A name without a slash is looked up in the library search path, not in the current folder:
  // there is no file here to check.
  std::string refusal =
      posixPath.find('/') == std::string::npos ? std::string() : RefusalBeforeDlopen(posixPath);
  if (!refusal.empty()) {
    RecordFailure(path, refusal);
    return nullptr;
  }
  HMODULE module = dlopen(posixPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    RecordFailure(path, why != nullptr ? why : posixPath + ": the library did not load");
  }
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  return dlclose(module) == 0 ? TRUE : FALSE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // In slices up to a deadline, so that a wait ends soon after EndWaits (platform/waits.h),
  // also when the signal that asked for it went to another thread.
  constexpr long kSliceNs = 20 * 1000000L;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (!platform::WaitsEnded()) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL +
                     (deadline.tv_nsec - now.tv_nsec);
    if (left <= 0) break;
    long slice = left < kSliceNs ? static_cast<long>(left) : kSliceNs;
    timespec wait{0, slice};
    nanosleep(&wait, nullptr);  // a signal (EINTR) only ends the slice
  }
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

}  // extern "C"
