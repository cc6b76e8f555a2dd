// Decoding the filed photo (a 24-bit Windows bitmap).
#include <cstdint>

#include "serve/image.h"

namespace cardlink {
namespace {

// Reads four bytes, least significant first: 28 00 00 00 in hexadecimal gives 40. There is no
// bounds check here, so the caller must know that at + 3 lies inside `bytes`.
std::uint32_t U32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

Status Fail(const char* reason) { return Status::InvalidArgument(reason); }

}  // namespace

// The sides are tested first, so a negative one never reaches the conversion to size_t in the
// product.
bool ImageAddsUp(const RgbImage& image) {
  return image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
         image.height <= kMaxImageSide &&
         image.pixels.size() == static_cast<size_t>(image.width) * 3 * image.height;
}

Status DecodeBitmap(const std::string& bytes, RgbImage* image) {
  constexpr size_t kFileHeader = 14;
  constexpr size_t kInfoHeader = 40;
  // These 54 bytes cover each fixed field read below, the last of which ends at offset 33.
  if (bytes.size() < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M') {
    return Fail("not a bitmap");
  }
  std::uint32_t dataOffset = U32(bytes, 10);
  std::uint32_t headerSize = U32(bytes, 14);
  std::int32_t width = static_cast<std::int32_t>(U32(bytes, 18));
  std::int32_t height = static_cast<std::int32_t>(U32(bytes, 22));
  if (headerSize < kInfoHeader) return Fail("an old bitmap header");
  if (U16(bytes, 26) != 1 || U16(bytes, 28) != 24 || U32(bytes, 30) != 0) {
    return Fail("not an uncompressed 24-bit bitmap");
  }
  // A negative height means rows from the top; INT32_MIN has no positive counterpart.
  bool topDown = height < 0;
  if (width <= 0 || height == 0 || height == INT32_MIN) return Fail("an empty bitmap");
  std::int64_t rows = topDown ? -static_cast<std::int64_t>(height) : height;
  if (width > kMaxImageSide || rows > kMaxImageSide) return Fail("a bitmap too large");
  // Rows in the file are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes
  // 12, a width of 4 needs 12 and takes 12.
  size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  // The offset is held against the size before the subtraction, which would wrap otherwise.
  // Dividing by the row size counts the whole rows present without a product that could overflow.
  if (dataOffset < kFileHeader + headerSize || dataOffset > bytes.size() ||
      (bytes.size() - dataOffset) / rowBytes < static_cast<size_t>(rows)) {
    return Fail("a truncated bitmap");
  }
  // `image` is first touched here, after the last check, so a failed decode leaves the caller's
  // image as it was.
  image->width = width;
  image->height = static_cast<int>(rows);
  image->pixels.assign(static_cast<size_t>(width) * 3 * image->height, '\0');
  for (int y = 0; y < image->height; ++y) {
    // A bottom-up file stores the lowest row first: with a height of 3, row 0 of the image is row
    // 2 of the file.
    size_t fileRow = topDown ? y : image->height - 1 - y;
    const char* source = bytes.data() + dataOffset + fileRow * rowBytes;
    char* target = &image->pixels[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      // Bitmaps store blue, green, red.
      target[x * 3] = source[x * 3 + 2];
      target[x * 3 + 1] = source[x * 3 + 1];
      target[x * 3 + 2] = source[x * 3];
    }
  }
  return Status::Ok();
}

}  // namespace cardlink
