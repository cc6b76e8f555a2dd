// PNG without a compression library: the image data as stored deflate blocks.
#include <cstdint>

#include "serve/image.h"

namespace cardlink {
namespace {

std::uint32_t Crc32(const std::string& bytes, size_t from) {
  static const auto table = [] {
    struct Table {
      std::uint32_t entries[256];
    } t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.entries[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc = table.entries[(crc ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void PutBe32(std::uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

// Appends a chunk: length, type, data, and the CRC over type and data.
void PutChunk(const char* type, const std::string& data, std::string* png) {
  PutBe32(static_cast<std::uint32_t>(data.size()), png);
  size_t typeAt = png->size();
  png->append(type, 4);
  png->append(data);
  PutBe32(Crc32(*png, typeAt), png);
}

}  // namespace

std::string EncodePngStored(const RgbImage& image) {
  size_t stride = static_cast<size_t>(image.width) * 3;
  if (!ImageAddsUp(image)) return std::string();
  // Each row behind filter type 0 (none).
  std::string raw;
  raw.reserve((stride + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back('\0');
    raw.append(image.pixels, static_cast<size_t>(y) * stride, stride);
  }
  // zlib framing: CMF 0x78 (deflate, 32 KB window), FLG 0x01 (check bits, no dictionary),
  // stored blocks of at most 65535 bytes, the last one marked final, then Adler-32.
  std::string zlib = {'\x78', '\x01'};
  size_t at = 0;
  do {
    size_t length = std::min<size_t>(65535, raw.size() - at);
    bool final = at + length == raw.size();
    zlib.push_back(final ? '\x01' : '\x00');
    zlib.push_back(static_cast<char>(length & 0xFF));
    zlib.push_back(static_cast<char>(length >> 8));
    zlib.push_back(static_cast<char>(~length & 0xFF));
    zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
    zlib.append(raw, at, length);
    at += length;
  } while (at < raw.size());
  PutBe32(Adler32(raw), &zlib);

  std::string header;
  PutBe32(static_cast<std::uint32_t>(image.width), &header);
  PutBe32(static_cast<std::uint32_t>(image.height), &header);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, truecolour, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk("IHDR", header, &png);
  PutChunk("IDAT", zlib, &png);
  PutChunk("IEND", std::string(), &png);
  return png;
}

}  // namespace cardlink
