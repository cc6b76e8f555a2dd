// pnxMoveFile: rename, or copy and remove across file systems.
//
// Nothing is written through a link: the rename replaces whatever entry lies under the target
// (a link itself, never what it points at), and across file systems the copy goes into a new
// file made exclusively beside the target, which is then renamed into place. A folder under
// the target or the partial name refuses the move. Missing folders of the target are made
// readable by their owner only, since the host files the holders' photos in them; a folder
// that is there keeps its mode, and a link as a folder is followed (a host may keep its photos
// on another disk that way).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/host_internal.h"
#include "host/utility.h"

namespace {

constexpr mode_t kNewFolderMode = 0700;

// Makes every missing folder of `folder`; true when it is (or leads to) a folder.
bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat info;
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) {
    return false;
  }
  if (mkdir(folder.c_str(), kNewFolderMode) == 0) return true;
  return errno == EEXIST && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the open regular file `in` into the new file `partial`, made exclusively and never
// through a link, with the source's permission bits; the partial file is gone on failure.
bool CopyInto(int in, mode_t mode, const std::string& partial) {
  const int out = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       S_IRUSR | S_IWUSR);
  if (out < 0) return false;
  bool copied = fchmod(out, mode & 0777) == 0;
  char buffer[65536];
  while (copied) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    copied = WriteAll(out, buffer, static_cast<size_t>(n));
  }
  // The copy reaches the disk before the source goes.
  copied = copied && fsync(out) == 0;
  copied = close(out) == 0 && copied;
  if (!copied) unlink(partial.c_str());
  return copied;
}

// The move across file systems: a new partial file beside the target, renamed into place.
bool CopyAcross(const std::string& source, const struct stat& sourceInfo,
                const std::string& target) {
  const std::string partial = target + ".moving";
  // Whatever an earlier move left or someone planted under the partial name goes (a link
  // itself); a folder there refuses the move.
  if (unlink(partial.c_str()) != 0 && errno != ENOENT) return false;
  const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat opened;
  // The file opened must be the one checked: no other file put under the source name.
  bool moved = fstat(in, &opened) == 0 && S_ISREG(opened.st_mode) &&
               opened.st_dev == sourceInfo.st_dev && opened.st_ino == sourceInfo.st_ino &&
               CopyInto(in, opened.st_mode, partial);
  close(in);
  if (!moved) return false;
  if (rename(partial.c_str(), target.c_str()) != 0) {
    unlink(partial.c_str());
    return false;
  }
  unlink(source.c_str());
  return true;
}

}  // namespace

int pnxMoveFile(const std::string& from, const std::string& to, bool replace) {
  if (from.empty() || to.empty()) return 0;
  const std::string source = host_internal::PosixPath(from);
  const std::string target = host_internal::PosixPath(to);
  // Only a regular file moves, never a link to one.
  struct stat sourceInfo;
  if (lstat(source.c_str(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return 0;
  struct stat targetInfo;
  if (lstat(target.c_str(), &targetInfo) == 0) {
    if (!replace || S_ISDIR(targetInfo.st_mode)) return 0;
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) return 1;
  }
  const size_t slash = target.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(target.substr(0, slash))) return 0;
  if (rename(source.c_str(), target.c_str()) == 0) return 1;
  if (errno != EXDEV) return 0;
  return CopyAcross(source, sourceInfo, target) ? 1 : 0;
}
