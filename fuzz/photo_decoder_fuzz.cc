// The stand-in photo decoder's message decoder over any bytes; a message it accepts must draw
// a portrait of the fixed size and encode back to a message it accepts again.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sim/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::ByteReader input(data, size);
  std::size_t taken;
  auto message = input.Take(size, &taken);
  sdtsim::PortraitFeatures features;
  if (sdtsim::DecodePhotoMessage(message.get(), taken, &features) !=
      sdtsim::PhotoDecodeResult::kOk) {
    return 0;
  }
  FUZZ_CHECK(taken == sdtsim::kPhotoMessageSize);
  std::vector<std::uint8_t> bitmap = sdtsim::RenderPortraitBmp(features);
  FUZZ_CHECK(bitmap.size() == sdtsim::kPortraitFileSize);
  std::vector<std::uint8_t> again = sdtsim::EncodePhotoMessage(features);
  sdtsim::PortraitFeatures decoded;
  FUZZ_CHECK(sdtsim::DecodePhotoMessage(again.data(), again.size(), &decoded) ==
             sdtsim::PhotoDecodeResult::kOk);
  return 0;
}
