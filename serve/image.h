// The photo as the service hands it to a web page: the bitmap that the read filed, decoded
// into RGB pixels and encoded again as PNG, which every browser shows.
//
// DecodeBitmap reads an uncompressed 24-bit Windows bitmap (BI_RGB, bottom-up or top-down
// rows), the form the photo decoder writes. The file is outside input: every size is checked
// against the bytes present and the pixel count is bounded, so a damaged or hostile file
// gives an error, never a read past its end or a huge allocation.
//
// EncodePng writes an 8-bit RGB PNG. The Linux build encodes with libpng; where libpng is not
// available (the Windows build) it writes EncodePngStored's form. EncodePngStored writes the
// image data as stored (uncompressed) deflate blocks inside the zlib framing, with the Adler-32
// and CRC-32 sums that decoders check: a valid PNG that needs no compression library. A
// 102 x 126 photo is about 39 KB that way.
#ifndef CARDLINK_SERVE_IMAGE_H_
#define CARDLINK_SERVE_IMAGE_H_

#include <string>

#include "session/status.h"

namespace cardlink {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::string pixels;  // rows from the top, 3 bytes (R, G, B) per pixel
};

// The largest bitmap accepted, in pixels per side.
constexpr int kMaxImageSide = 4096;

// Fails with kInvalidArgument and the reason when `bytes` is not a bitmap of the accepted form.
Status DecodeBitmap(const std::string& bytes, RgbImage* image);

// Whether the image is not empty, within kMaxImageSide, and its pixels match its size.
bool ImageAddsUp(const RgbImage& image);

// Empty when the image does not add up.
std::string EncodePng(const RgbImage& image);
std::string EncodePngStored(const RgbImage& image);

}  // namespace cardlink

#endif  // CARDLINK_SERVE_IMAGE_H_
