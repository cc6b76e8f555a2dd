// What a photo file holds, to tell afterwards whether a file move really put this read's photo
// in place: the host's move reports nothing that can be relied on, so the module judges it by
// the file that is at the destination.
//
// A digest is the file's size and a 64-bit FNV-1a hash of its bytes, taken only of a regular
// file (never through a link, never of a folder, device or pipe). Names are relative to the
// current folder; backslashes separate folders on every platform.
#ifndef CARDLINK_READ_PHOTO_DIGEST_H_
#define CARDLINK_READ_PHOTO_DIGEST_H_

#include <cstdint>

namespace sdt_read {

struct PhotoDigest {
  bool taken = false;  // false: there was no regular file to read
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};

PhotoDigest DigestOf(const char* name);

// Whether `name` is a regular file with exactly the bytes that `digest` was taken of.
bool HoldsPhoto(const char* name, const PhotoDigest& digest);

}  // namespace sdt_read

#endif  // CARDLINK_READ_PHOTO_DIGEST_H_
