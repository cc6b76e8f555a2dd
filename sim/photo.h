// The simulated photo message (format in sim/photo_format.md) and the portrait bitmap that the
// stand-in photo decoder draws from it.
//
// DecodePhotoMessage is a pure function over any bytes: it reads nothing outside
// [data, data + size) and accepts only a well-formed message. RenderPortraitBmp draws a
// 102 x 126, 24-bit bottom-up BMP (rows padded to 308 bytes) from any feature values.
#ifndef CARDLINK_SIM_PHOTO_H_
#define CARDLINK_SIM_PHOTO_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdtsim {

constexpr std::size_t kPhotoMessageSize = 1024;
constexpr std::uint8_t kPhotoMagic[4] = {'S', 'W', 'L', 'T'};
constexpr std::uint8_t kPhotoVersion = 1;
constexpr std::uint8_t kPhotoFeatureBytes = 25;

constexpr int kPortraitWidth = 102;
constexpr int kPortraitHeight = 126;
constexpr int kPortraitRowBytes = 308;  // 102 * 3 = 306, padded to a multiple of 4
constexpr std::size_t kPortraitFileSize = 54 + kPortraitRowBytes * kPortraitHeight;

// What the picture is drawn from. Colours are RGB.
struct PortraitFeatures {
  std::uint8_t background[3];
  std::uint8_t skin[3];
  std::uint8_t hair[3];
  std::uint8_t clothing[3];
  std::uint8_t eyes[3];
  std::uint8_t lips[3];
  std::uint8_t faceWidth;  // shape values: any byte, taken modulo their ranges
  std::uint8_t faceHeight;
  std::uint8_t hairStyle;
  std::uint8_t eyeSpacing;
  std::uint8_t mouthWidth;
  std::uint8_t shoulderWidth;
  std::uint8_t glasses;
  std::uint32_t seed;
};

enum class PhotoDecodeResult { kOk, kBadLength, kBadMagic, kBadVersion, kBadChecksum };

PhotoDecodeResult DecodePhotoMessage(const std::uint8_t* data, std::size_t size,
                                     PortraitFeatures* features);
std::vector<std::uint8_t> EncodePhotoMessage(const PortraitFeatures& features);
// Plausible portrait features chosen by `seed`.
PortraitFeatures FeaturesFromSeed(std::uint32_t seed);
std::vector<std::uint8_t> RenderPortraitBmp(const PortraitFeatures& features);
// The bitmap that the stand-in decoder writes for a photo message (what a read must file for
// a card); empty when the message does not decode.
std::vector<std::uint8_t> PortraitOfPhotoMessage(const std::vector<std::uint8_t>& message);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

}  // namespace sdtsim

#endif  // CARDLINK_SIM_PHOTO_H_
