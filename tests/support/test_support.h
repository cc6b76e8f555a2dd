// Helpers for tests: text conversion and a scratch directory.
#ifndef CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// GBK form of a UTF-8 literal, to compare with the module's default texts.
std::string Gbk(const std::string& utf8);
// UTF-8 form of a GBK text, for readable failure messages.
std::string Utf8(const std::string& gbk);

// A fresh directory under the system's temporary folder, removed with its contents when the
// object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to path()/relative, creating directories.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// A folder at `where` (which must not exist yet) on another file system than the folder that
// holds it, for moves across disks. POSIX only. In order of preference: a small tmpfs mounted
// there (as root; in a mount namespace of the process's own when one can be had, so that
// nothing stays mounted if the test dies), else a fresh folder under /dev/shm with `where` a
// symbolic link to it, when /dev/shm is another file system. When neither can be had, path()
// is empty and reason() says why, for the test to skip with.
class FolderOnAnotherDisk {
 public:
  explicit FolderOnAnotherDisk(const std::string& where);
  ~FolderOnAnotherDisk();  // unmounts, or removes the /dev/shm folder and the link
  FolderOnAnotherDisk(const FolderOnAnotherDisk&) = delete;
  FolderOnAnotherDisk& operator=(const FolderOnAnotherDisk&) = delete;
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  std::string reason_;
  std::string shmFolder_;
  bool mounted_ = false;
};

// What may stand where a configuration file is expected.
enum class HostileFile {
  kFifo,           // a FIFO without a writer: opening it for reading waits for one
  kLinkToDevZero,  // endless zero bytes
  kDirectory,
  kOversized,  // a valid profile, followed by more than 1 MiB of comment
};
// Makes `path` such a file. A FIFO and a link to /dev/zero exist on POSIX only: false elsewhere.
bool MakeHostileFile(const std::string& path, HostileFile kind);
const char* HostileFileName(HostileFile kind);

// Runs `work` on a thread of its own and waits at most `limit` for it. A run that has not ended
// by then fails the test and aborts the process, since a blocked thread cannot be joined.
void RunBounded(std::chrono::milliseconds limit, const std::function<void()>& work);

// The folder of the running test executable (the build's program folder).
std::string ExecutableFolder();

// Whether a library whose path contains `fragment` is mapped into the process (on Windows:
// loaded, with '/' and '\\' alike and case ignored).
bool LibraryMapped(const std::string& fragment);
// The number of open file descriptors of the process (on Windows: of its open handles).
int OpenDescriptorCount();

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_
