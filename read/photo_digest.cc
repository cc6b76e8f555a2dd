// Photo digests over the standard file functions.
#include "read/photo_digest.h"

#include <cstdio>
#include <string>

#include "read/working_files.h"

namespace sdt_read {

namespace {

std::string LocalName(const char* name) {
  std::string path = name;
#if !defined(_WIN32)
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

}  // namespace

PhotoDigest DigestOf(const char* name) {
  PhotoDigest digest;
  if (!IsRegularWorkingFile(name)) return digest;
  std::FILE* file = std::fopen(LocalName(name).c_str(), "rb");
  if (file == nullptr) return digest;
  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t size = 0;
  unsigned char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      hash = (hash ^ buffer[i]) * 1099511628211ull;
    }
    size += n;
  }
  const bool complete = std::ferror(file) == 0;
  std::fclose(file);
  if (!complete) return digest;
  digest.taken = true;
  digest.size = size;
  digest.hash = hash;
  return digest;
}

bool HoldsPhoto(const char* name, const PhotoDigest& digest) {
  if (!digest.taken) return false;
  const PhotoDigest now = DigestOf(name);
  return now.taken && now.size == digest.size && now.hash == digest.hash;
}

}  // namespace sdt_read
