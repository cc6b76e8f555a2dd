// What a photo file holds, to tell afterwards whether a file move really put this read's photo
// in place: the host's move reports nothing that can be relied on, so the module judges it by
// the file that is at the destination.
//
// A digest is taken of a regular file only (never through a link, never of a folder, device or
// pipe): its size, a 64-bit hash of its bytes, and the file's identity (device and inode on
// POSIX, volume and file index on Windows) with its write time. A destination holds the photo
// when it is that same file, unchanged, which is what a move by renaming leaves; or else, as
// after a move by copying, when its bytes have the size and hash of the digest. Names are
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

struct PhotoDigest {
  bool taken = false;  // false: there was no regular file to read
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  FileIdentity identity;
};

PhotoDigest DigestOf(const char* name);

// Whether `name` is a regular file with exactly the bytes that `digest` was taken of.
bool HoldsPhoto(const char* name, const PhotoDigest& digest);

// The platform's part (photo_digest_posix.cc, photo_digest_win.cc), for photo_digest.cc.
namespace photo_digest_platform {
// The name as the platform's file functions take it.
std::string LocalPath(const char* name);
FileIdentity IdentityOf(const char* name);
}  // namespace photo_digest_platform

}  // namespace sdt_read

#endif  // CARDLINK_READ_PHOTO_DIGEST_H_
