/*
 * Supports tests that need real files, folders, file systems and process facts instead of
 * simulated ones. The two folder classes claim their place in the constructor and clear it in the
 * destructor, and an empty path() is how a test learns that nothing could be made. The remaining
 * functions hold no state: they create awkward files, put a time limit on work that may block, or
 * ask the operating system what the process has loaded and open. Windows and POSIX have separate
 * bodies for most of this behind the same declarations.
 */
#include "tests/support/test_support.h"

#if defined(_WIN32)
#include <io.h>

#include "platform/windows_api.h"
// tlhelp32.h after windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "host/host_settings.h"

namespace testsupport {

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }
std::string Utf8(const std::string& gbk) { return GbkToUtf8(gbk); }

ScratchDir::ScratchDir() {
  // The six X's are the template that mkdtemp and _mktemp_s overwrite in place with a unique
  // suffix.
  std::string pattern = (std::filesystem::temp_directory_path() / "cardlink-XXXXXX").string();
#if defined(_WIN32)
  // No mkdtemp: _mktemp_s names a folder that CreateDirectoryA then claims.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    // Each attempt starts from a fresh copy, because _mktemp_s replaces the X's it is given.
    std::string name = pattern;
    if (_mktemp_s(name.data(), name.size() + 1) == 0 && CreateDirectoryA(name.c_str(), nullptr)) {
      path_ = name;
    }
  }
#else
  char* made = mkdtemp(pattern.data());
  // mkdtemp both names and creates the folder; on failure path_ stays empty and the destructor
  // removes nothing.
  path_ = made ? made : "";
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code form is used so that a failed removal cannot throw out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the caller gets its path.
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

#if defined(_WIN32)
FolderOnAnotherDisk::FolderOnAnotherDisk(const std::string&) {
  reason_ = "no second file system is made on Windows";
}
FolderOnAnotherDisk::~FolderOnAnotherDisk() = default;
#else
namespace {
// The device of `path`'s folder, or 0.
dev_t DeviceOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}
}  // namespace

FolderOnAnotherDisk::FolderOnAnotherDisk(const std::string& where) {
  const std::string parent = std::filesystem::path(where).parent_path().string();
  // Taken from the parent, since `where` does not exist yet; a bare name has an empty parent and
  // means the current folder.
  const dev_t near = DeviceOf(parent.empty() ? "." : parent);
  // An existing `where` fails here, and as neither mounted_ nor shmFolder_ is set, the destructor
  // leaves it alone.
  if (mkdir(where.c_str(), 0755) != 0) {
    reason_ = "cannot make " + where + ": " + std::strerror(errno);
    return;
  }
  // A namespace of its own keeps the mount from outliving the process; when the process
  // cannot have one (threads, no privilege) the mount is made where it is and undone below.
  if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  if (mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") == 0) {
    mounted_ = true;
    path_ = where;
    return;
  }
  // The text is saved now because the calls below may change errno.
  const std::string mountError = std::strerror(errno);
  // Frees the name, which the symbolic link below needs.
  rmdir(where.c_str());
  const dev_t shm = DeviceOf("/dev/shm");
  // On the same device a plain rename would succeed, and the folder would not serve as another
  // disk.
  if (shm == 0 || shm == near) {
    reason_ = "no other file system: a tmpfs cannot be mounted here (" + mountError +
              ") and /dev/shm " + (shm == 0 ? "is missing" : "is on the same file system");
    return;
  }
  std::string pattern = "/dev/shm/cardlink-disk-XXXXXX";
  // The left side runs first and fills in the pattern, so the link points at the finished name.
  if (mkdtemp(pattern.data()) == nullptr || symlink(pattern.c_str(), where.c_str()) != 0) {
    reason_ = "cannot make a folder under /dev/shm";
    return;
  }
  shmFolder_ = pattern;
  path_ = where;
}

FolderOnAnotherDisk::~FolderOnAnotherDisk() {
  std::error_code ignored;
  if (mounted_) {
    // MNT_DETACH takes the mount out of the tree even while files in it are open; the mount point
    // can be removed only after that.
    umount2(path_.c_str(), MNT_DETACH);
    rmdir(path_.c_str());
  } else if (!shmFolder_.empty()) {
    std::filesystem::remove_all(shmFolder_, ignored);
    // Removes the link itself; its target went with the line above.
    std::filesystem::remove(path_, ignored);
  }
}
#endif

bool MakeHostileFile(const std::string& path, HostileFile kind) {
  switch (kind) {
    case HostileFile::kFifo:
#if defined(_WIN32)
      return false;
#else
      return mkfifo(path.c_str(), 0600) == 0;
#endif
    case HostileFile::kLinkToDevZero:
#if defined(_WIN32)
      return false;
#else
      return symlink("/dev/zero", path.c_str()) == 0;
#endif
    case HostileFile::kDirectory:
      // False also when the directory already exists, as create_directories reports only what it
      // created.
      return std::filesystem::create_directories(path);
    case HostileFile::kOversized: {
      std::ofstream out(path, std::ios::binary);
      out << "[common]\ndebug=1\n[COMMON]\nOPEN_WHEN_EACH_READ=1\n";
      // Each comment line is 2 + 1021 + 1 = 1024 bytes, and the loop writes 1025 of them:
      // 1,049,600 bytes, which is 1024 more than 1 MiB even without the profile.
      const std::string comment = "; " + std::string(1021, 'x') + "\n";
      for (int i = 0; i <= 1024; ++i) out << comment;
      return static_cast<bool>(out);
    }
  }
  return false;
}

const char* HostileFileName(HostileFile kind) {
  switch (kind) {
    case HostileFile::kFifo:
      return "a FIFO";
    case HostileFile::kLinkToDevZero:
      return "a link to /dev/zero";
    case HostileFile::kDirectory:
      return "a directory";
    case HostileFile::kOversized:
      return "a file of more than 1 MiB";
  }
  return "?";
}

void RunBounded(std::chrono::milliseconds limit, const std::function<void()>& work) {
  // Shared with the thread, so the promise stays alive while set_value finishes, even if this
  // function has already returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work, done] {
    work();
    done->set_value();
  }).detach();
  if (finished.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "did not finish within " << limit.count() << " ms";
    std::fflush(nullptr);
    std::abort();
  }
}

std::string ExecutableFolder() {
#if defined(_WIN32)
  char path[MAX_PATH * 4] = {0};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(path).parent_path().string();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

#if defined(_WIN32)

namespace {

// A path in one spelling for comparisons: forward slashes, lower case (Windows paths are
// case-insensitive, and the tests join paths with '/').
std::string ComparablePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  // The cast matters for bytes above 127: a negative char is outside what tolower accepts.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

}  // namespace

bool LibraryMapped(const std::string& fragment) {
  const std::string wanted = ComparablePath(fragment);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  MODULEENTRY32 module;
  // Module32First fails unless the structure's size is set beforehand.
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot, &module); more && !found;
       more = Module32Next(snapshot, &module)) {
    found = ComparablePath(module.szExePath).find(wanted) != std::string::npos;
  }
  CloseHandle(snapshot);
  return found;
}

int OpenDescriptorCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return -1;
  return static_cast<int>(count);
}

#else

bool LibraryMapped(const std::string& fragment) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The path is the last column of a maps line; the search covers the whole line.
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

int OpenDescriptorCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) {
    // Skips "." and "..". With descriptors 0, 1 and 2 open, the listing adds a fourth, so count is
    // 4 and the result 3.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

#endif

}  // namespace testsupport
