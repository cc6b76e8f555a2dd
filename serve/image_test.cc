// The photo's conversion: bitmaps as the decoder writes them and damaged ones, and both PNG
// writers checked by decoding their output with libpng.
#include "serve/image.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

#if !defined(_WIN32)
#include <png.h>
#endif

namespace cardlink {
namespace {

void PutLe(std::uint32_t value, int bytes, std::string* out, size_t at) {
  for (int i = 0; i < bytes; ++i) (*out)[at + i] = static_cast<char>(value >> (8 * i));
}

// A 24-bit bitmap whose pixel (x, y) from the top is (x, y, x + y) in R, G, B.
std::string Bitmap(int width, int height, bool topDown = false) {
  size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  std::string bmp(54 + rowBytes * height, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLe(static_cast<std::uint32_t>(bmp.size()), 4, &bmp, 2);
  PutLe(54, 4, &bmp, 10);
  PutLe(40, 4, &bmp, 14);
  PutLe(static_cast<std::uint32_t>(width), 4, &bmp, 18);
  PutLe(static_cast<std::uint32_t>(topDown ? -height : height), 4, &bmp, 22);
  PutLe(1, 2, &bmp, 26);
  PutLe(24, 2, &bmp, 28);
  for (int y = 0; y < height; ++y) {
    size_t row = 54 + rowBytes * (topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      bmp[row + x * 3] = static_cast<char>(x + y);  // blue first
      bmp[row + x * 3 + 1] = static_cast<char>(y);
      bmp[row + x * 3 + 2] = static_cast<char>(x);
    }
  }
  return bmp;
}

void ExpectPattern(const RgbImage& image, int width, int height) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 3];
      ASSERT_EQ(p[0], static_cast<char>(x)) << x << "," << y;
      ASSERT_EQ(p[1], static_cast<char>(y)) << x << "," << y;
      ASSERT_EQ(p[2], static_cast<char>(x + y)) << x << "," << y;
    }
  }
}

TEST(Bitmap, DecodesBothRowOrdersWithRowPadding) {
  // 102 pixels make 306 bytes a row, padded to 308: the photo's own size.
  for (bool topDown : {false, true}) {
    RgbImage image;
    const Status decoded = DecodeBitmap(Bitmap(102, 126, topDown), &image);
    ASSERT_TRUE(decoded.ok()) << decoded.ToString();
    ExpectPattern(image, 102, 126);
  }
}

TEST(Bitmap, RefusesDamagedAndHostileFiles) {
  std::string good = Bitmap(4, 3);
  auto with = [&good](size_t at, std::uint32_t value, int bytes) {
    std::string bmp = good;
    PutLe(value, bytes, &bmp, at);
    return bmp;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not BM", "XY" + good.substr(2)},
      {"truncated pixels", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 54)},
      {"8-bit", with(28, 8, 2)},
      {"compressed", with(30, 1, 4)},
      {"zero width", with(18, 0, 4)},
      {"negative width", with(18, 0xFFFFFFFFu, 4)},
      {"height INT32_MIN", with(22, 0x80000000u, 4)},
      {"huge height", with(22, 100000, 4)},
      {"offset past the end", with(10, 0xFFFFFFF0u, 4)},
      {"offset inside the header", with(10, 20, 4)},
  };
  for (const auto& c : cases) {
    RgbImage image;
    const Status decoded = DecodeBitmap(c.second, &image);
    EXPECT_EQ(decoded.code(), StatusCode::kInvalidArgument) << c.first;
    EXPECT_FALSE(decoded.message().empty()) << c.first;
  }
}

#if !defined(_WIN32)
// Decodes a PNG with libpng into RGB rows from the top; false when libpng refuses it.
bool DecodePng(const std::string& png, RgbImage* image) {
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&decoded, png.data(), png.size())) return false;
  decoded.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(decoded.width);
  image->height = static_cast<int>(decoded.height);
  image->pixels.assign(PNG_IMAGE_SIZE(decoded), '\0');
  bool ok = png_image_finish_read(&decoded, nullptr, &image->pixels[0], 0, nullptr) != 0;
  png_image_free(&decoded);
  return ok;
}

TEST(Png, BothWritersDecodeToTheSamePixels) {
  // 200 x 120 makes 72,120 bytes of image data: more than one stored block of 65,535.
  for (auto size : {std::pair<int, int>{102, 126}, {200, 120}, {1, 1}}) {
    RgbImage source;
    ASSERT_TRUE(DecodeBitmap(Bitmap(size.first, size.second), &source).ok());
    for (bool stored : {false, true}) {
      std::string png = stored ? EncodePngStored(source) : EncodePng(source);
      ASSERT_FALSE(png.empty());
      RgbImage decoded;
      ASSERT_TRUE(DecodePng(png, &decoded)) << "stored " << stored << " " << size.first;
      ExpectPattern(decoded, size.first, size.second);
    }
  }
}

TEST(Png, StoredWriterChecksumsAreChecked) {
  RgbImage source;
  ASSERT_TRUE(DecodeBitmap(Bitmap(8, 8), &source).ok());
  std::string png = EncodePngStored(source);
  // A flipped pixel byte breaks the Adler-32 of the image data and the CRC of its chunk.
  std::string damaged = png;
  damaged[60] ^= 0x01;
  RgbImage decoded;
  EXPECT_FALSE(DecodePng(damaged, &decoded));
}
#endif

TEST(Png, RefusesImagesThatDoNotAddUp) {
  RgbImage wrong;
  wrong.width = 2;
  wrong.height = 2;
  wrong.pixels = std::string(11, '\0');
  EXPECT_TRUE(EncodePng(wrong).empty());
  EXPECT_TRUE(EncodePngStored(wrong).empty());
  EXPECT_TRUE(EncodePngStored(RgbImage()).empty());
}

}  // namespace
}  // namespace cardlink
