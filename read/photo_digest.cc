// Photo digests over the standard file functions and the platform's file identity.
#include "read/photo_digest.h"

#include <cstdio>
#include <cstring>

namespace sdt_read {

namespace {

// A 64-bit hash of a file's bytes, eight at a time (FNV-1a's prime on words, each step mixed so
// that every bit of a word reaches the whole hash). Not a defence against a forger, who would
// have to write the working folder; a check that the bytes are the ones decoded.
class Hash {
 public:
  void Add(const unsigned char* bytes, size_t length) {
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, sizeof word);
      Mix(word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, length - at);
    Mix(tail ^ (static_cast<std::uint64_t>(length - at) << 56));
  }
  std::uint64_t value() const { return hash_; }

 private:
  void Mix(std::uint64_t word) {
    hash_ = (hash_ ^ word) * 1099511628211ull;
    hash_ ^= hash_ >> 29;
  }
  std::uint64_t hash_ = 14695981039346656037ull;
};

// Whether `name` holds exactly the `size` bytes of the open file `file`.
bool SameBytes(const photo_digest_platform::OpenFile& file, const char* name, std::uint64_t size) {
  std::FILE* other = std::fopen(photo_digest_platform::LocalPath(name).c_str(), "rb");
  if (other == nullptr) return false;
  unsigned char kept[16384];
  unsigned char there[sizeof kept];
  std::uint64_t at = 0;
  bool same = true;
  while (same) {
    const long n = file.ReadAt(at, kept, sizeof kept);
    const size_t m = std::fread(there, 1, sizeof there, other);
    same = n >= 0 && static_cast<size_t>(n) == m && std::memcmp(kept, there, m) == 0;
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
  }
  same = same && std::ferror(other) == 0 && at == size;
  std::fclose(other);
  return same;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index && a.size == b.size &&
         a.writeTime == b.writeTime;
}

}  // namespace

PhotoDigest DigestOf(const char* name) {
  PhotoDigest digest;
  if (photo_digest_platform::kKeepsFiles) {
    FileIdentity kept;
    digest.file = photo_digest_platform::Keep(name, &kept);
    if (!digest.file.open()) return digest;
    digest.taken = true;
    digest.size = kept.size;
    digest.identity = kept;
    return digest;
  }
  const FileIdentity identity = photo_digest_platform::IdentityOf(name);
  if (!identity.known) return digest;
  std::FILE* file = std::fopen(photo_digest_platform::LocalPath(name).c_str(), "rb");
  if (file == nullptr) return digest;
  Hash hash;
  std::uint64_t size = 0;
  unsigned char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    hash.Add(buffer, n);
    size += n;
  }
  const bool complete = std::ferror(file) == 0;
  std::fclose(file);
  if (!complete) return digest;
  digest.taken = true;
  digest.size = size;
  digest.hash = hash.value();
  digest.identity = identity;
  return digest;
}

bool HoldsPhoto(const char* name, const PhotoDigest& digest, bool* sameFile) {
  if (sameFile != nullptr) *sameFile = false;
  if (!digest.taken) return false;
  const FileIdentity identity = photo_digest_platform::IdentityOf(name);
  if (!identity.known || identity.size != digest.size) return false;
  if (SameIdentity(identity, digest.identity)) {
    if (sameFile != nullptr) *sameFile = true;
    return true;
  }
  // Another file: the photo's bytes, which the kept file holds as long as it is unchanged.
  if (digest.file.open()) {
    return SameIdentity(digest.file.Identity(), digest.identity) &&
           SameBytes(digest.file, name, digest.size);
  }
  const PhotoDigest now = DigestOf(name);
  return now.taken && now.size == digest.size && now.hash == digest.hash;
}

}  // namespace sdt_read
