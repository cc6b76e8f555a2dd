// What a photo file holds, to tell afterwards whether a file move really put this read's photo
// in place: the host's move reports nothing that can be relied on, so the module judges it by
// the file that is at the destination.
//
// A digest is taken of a regular file only (never through a link, never of a folder, device or
// pipe): its size and the file's identity (device and inode on POSIX, volume and file index on
// Windows) with its write time. A destination holds the photo when it is that same file,
// unchanged, which is what a move by renaming leaves: the file system proves it, and no byte is
// read. Else, as after a move by copying, its bytes must be the photo's. On POSIX the digest
// keeps the file itself open, so that its bytes can be compared even after a move that took its
// name away, and nothing is read unless a move copied; where a file cannot be kept open under a
// move (Windows), a 64-bit hash of its bytes is taken with the digest instead. Names are
// relative to the current folder; backslashes separate folders on every platform.
#ifndef CARDLINK_READ_PHOTO_DIGEST_H_
#define CARDLINK_READ_PHOTO_DIGEST_H_

#include <cstdint>
#include <string>

namespace sdt_read {

// A regular file's identity and state; `known` is false when there is no regular file.
struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;
};

namespace photo_digest_platform {
// A regular file opened for reading, closed with its owner; none when default-made. It moves
// and is never copied.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(std::intptr_t handle) : handle_(handle) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool open() const { return handle_ != kNone; }
  // Its identity now; not known when it cannot be asked.
  FileIdentity Identity() const;
  // Reads up to `length` bytes from `offset`; the count read, 0 at the end, -1 on an error.
  long ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) const;
  // The descriptor (POSIX), for the working files' own calls on the same file.
  std::intptr_t handle() const { return handle_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};
}  // namespace photo_digest_platform

struct PhotoDigest {
  bool taken = false;  // false: there was no regular file to read
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // only where `file` is not kept
  FileIdentity identity;
  // The file itself, open as long as the digest (POSIX); not open where it is hashed.
  photo_digest_platform::OpenFile file;
};

PhotoDigest DigestOf(const char* name);

// Whether `name` is a regular file with exactly the bytes that `digest` was taken of. With
// `sameFile`, whether it is the digest's file itself, unchanged (a move by renaming).
bool HoldsPhoto(const char* name, const PhotoDigest& digest, bool* sameFile = nullptr);

// The platform's part (photo_digest_posix.cc, photo_digest_win.cc), for photo_digest.cc.
namespace photo_digest_platform {
// The name as the platform's file functions take it.
std::string LocalPath(const char* name);
FileIdentity IdentityOf(const char* name);

// Whether a digest keeps its file open (POSIX: a rename or removal leaves an open file
// readable); where not, its bytes are hashed when it is taken.
extern const bool kKeepsFiles;
// Opens the regular file `name` itself (never through a link) and keeps it, with its
// identity in `identity`; not open when it is no regular file (or files are not kept).
OpenFile Keep(const char* name, FileIdentity* identity);
}  // namespace photo_digest_platform

}  // namespace sdt_read

#endif  // CARDLINK_READ_PHOTO_DIGEST_H_
