// The service's photo conversion over any bytes as the filed bitmap: a bitmap it accepts must
// give pixels that match its size, and a PNG of the stored form.
#include <string>

#include "fuzz/fuzz_support.h"
#include "serve/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  cardlink::RgbImage image;
  const cardlink::Status decoded = cardlink::DecodeBitmap(bytes, &image);
  if (!decoded.ok()) {
    FUZZ_CHECK(decoded.code() == cardlink::StatusCode::kInvalidArgument &&
               !decoded.message().empty());
    return 0;
  }
  FUZZ_CHECK(cardlink::ImageAddsUp(image));
  std::string png = cardlink::EncodePngStored(image);
  FUZZ_CHECK(png.size() > 8 && png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0);
  return 0;
}
