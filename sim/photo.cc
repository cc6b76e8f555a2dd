// The simulated photo message and the portrait drawn from it.
#include "sim/photo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/sim.h"

namespace sdtsim {

namespace {

constexpr std::size_t kSeedOffset = 6;
constexpr std::size_t kFeatureOffset = 10;
constexpr std::size_t kChecksumOffset = kPhotoMessageSize - 4;

void PutU32(std::uint32_t value, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
  return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// xorshift32; never yields 0 from a non-zero state.
std::uint32_t Next(std::uint32_t* state) {
  std::uint32_t x = *state == 0 ? 0x9E3779B9u : *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

void Pick(const std::uint8_t (*palette)[3], int count, std::uint32_t* rng, std::uint8_t* out) {
  const std::uint8_t* base = palette[Next(rng) % count];
  for (int i = 0; i < 3; ++i) {
    int jitter = static_cast<int>(Next(rng) % 17) - 8;
    out[i] = static_cast<std::uint8_t>(std::clamp(base[i] + jitter, 0, 255));
  }
}

// A drawing surface, top row first.
class Canvas {
 public:
  Canvas() : pixels_(kPortraitWidth * kPortraitHeight * 3, 0) {}

  void Set(int x, int y, const std::uint8_t* rgb, double shade = 1.0) {
    if (x < 0 || y < 0 || x >= kPortraitWidth || y >= kPortraitHeight) return;
    std::uint8_t* p = &pixels_[(y * kPortraitWidth + x) * 3];
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<std::uint8_t>(std::clamp(rgb[i] * shade, 0.0, 255.0));
  }

  // Fills the ellipse centred at (cx, cy); `keep` selects part of it.
  template <typename Keep>
  void Ellipse(double cx, double cy, double rx, double ry, const std::uint8_t* rgb, Keep keep,
               double shade = 1.0) {
    for (int y = 0; y < kPortraitHeight; ++y) {
      for (int x = 0; x < kPortraitWidth; ++x) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        double d = dx * dx + dy * dy;
        // Light from the upper left: a little darker towards the lower right rim.
        if (d <= 1.0 && keep(x, y)) Set(x, y, rgb, shade * (1.0 - 0.12 * d * (0.5 + 0.5 * dx)));
      }
    }
  }
  void Ellipse(double cx, double cy, double rx, double ry, const std::uint8_t* rgb) {
    Ellipse(cx, cy, rx, ry, rgb, [](int, int) { return true; });
  }

  void Ring(double cx, double cy, double r, const std::uint8_t* rgb) {
    for (int y = 0; y < kPortraitHeight; ++y) {
      for (int x = 0; x < kPortraitWidth; ++x) {
        double d = std::hypot(x - cx, y - cy);
        if (d >= r - 0.6 && d <= r + 0.6) Set(x, y, rgb);
      }
    }
  }

  void Rect(int x0, int y0, int x1, int y1, const std::uint8_t* rgb, double shade = 1.0) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) Set(x, y, rgb, shade);
    }
  }

  std::vector<std::uint8_t> ToBmp() const {
    std::vector<std::uint8_t> bmp(kPortraitFileSize, 0);
    auto put16 = [&](std::size_t at, unsigned v) {
      bmp[at] = v & 0xFF;
      bmp[at + 1] = (v >> 8) & 0xFF;
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutU32(static_cast<std::uint32_t>(kPortraitFileSize), &bmp[2]);
    PutU32(54, &bmp[10]);
    PutU32(40, &bmp[14]);
    PutU32(kPortraitWidth, &bmp[18]);
    PutU32(kPortraitHeight, &bmp[22]);  // positive: bottom-up rows
    put16(26, 1);
    put16(28, 24);
    PutU32(static_cast<std::uint32_t>(kPortraitRowBytes * kPortraitHeight), &bmp[34]);
    PutU32(3780, &bmp[38]);  // 96 dpi
    PutU32(3780, &bmp[42]);
    for (int y = 0; y < kPortraitHeight; ++y) {
      std::uint8_t* row = &bmp[54 + (kPortraitHeight - 1 - y) * kPortraitRowBytes];
      for (int x = 0; x < kPortraitWidth; ++x) {
        const std::uint8_t* p = &pixels_[(y * kPortraitWidth + x) * 3];
        row[x * 3] = p[2];
        row[x * 3 + 1] = p[1];
        row[x * 3 + 2] = p[0];
      }
    }
    return bmp;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

PhotoDecodeResult DecodePhotoMessage(const std::uint8_t* data, std::size_t size,
                                     PortraitFeatures* features) {
  if (data == nullptr || size != kPhotoMessageSize) return PhotoDecodeResult::kBadLength;
  if (std::memcmp(data, kPhotoMagic, sizeof kPhotoMagic) != 0) return PhotoDecodeResult::kBadMagic;
  if (data[4] != kPhotoVersion || data[5] != kPhotoFeatureBytes) {
    return PhotoDecodeResult::kBadVersion;
  }
  if (Crc32(data, kChecksumOffset) != GetU32(data + kChecksumOffset)) {
    return PhotoDecodeResult::kBadChecksum;
  }
  if (features != nullptr) {
    const std::uint8_t* f = data + kFeatureOffset;
    std::uint8_t* colours[] = {features->background, features->skin, features->hair,
                               features->clothing,   features->eyes, features->lips};
    for (std::uint8_t* colour : colours) {
      std::memcpy(colour, f, 3);
      f += 3;
    }
    features->faceWidth = *f++;
    features->faceHeight = *f++;
    features->hairStyle = *f++;
    features->eyeSpacing = *f++;
    features->mouthWidth = *f++;
    features->shoulderWidth = *f++;
    features->glasses = *f++;
    features->seed = GetU32(data + kSeedOffset);
  }
  return PhotoDecodeResult::kOk;
}

std::vector<std::uint8_t> EncodePhotoMessage(const PortraitFeatures& features) {
  std::vector<std::uint8_t> message(kPhotoMessageSize, 0);
  std::memcpy(message.data(), kPhotoMagic, sizeof kPhotoMagic);
  message[4] = kPhotoVersion;
  message[5] = kPhotoFeatureBytes;
  PutU32(features.seed, &message[kSeedOffset]);
  std::uint8_t* f = &message[kFeatureOffset];
  const std::uint8_t* colours[] = {features.background, features.skin, features.hair,
                                   features.clothing,   features.eyes, features.lips};
  for (const std::uint8_t* colour : colours) {
    std::memcpy(f, colour, 3);
    f += 3;
  }
  *f++ = features.faceWidth;
  *f++ = features.faceHeight;
  *f++ = features.hairStyle;
  *f++ = features.eyeSpacing;
  *f++ = features.mouthWidth;
  *f++ = features.shoulderWidth;
  *f++ = features.glasses;
  // The rest looks like compressed data: a stream from the seed.
  std::uint32_t rng = features.seed ^ 0xA5A5A5A5u;
  for (std::size_t i = kFeatureOffset + kPhotoFeatureBytes; i < kChecksumOffset; ++i) {
    message[i] = static_cast<std::uint8_t>(Next(&rng) >> 24);
  }
  PutU32(Crc32(message.data(), kChecksumOffset), &message[kChecksumOffset]);
  return message;
}

PortraitFeatures FeaturesFromSeed(std::uint32_t seed) {
  // Identity photos have a white, light blue or red background.
  static const std::uint8_t kBackgrounds[][3] = {
      {245, 245, 245}, {67, 142, 219}, {200, 40, 40}, {120, 180, 235}};
  static const std::uint8_t kSkins[][3] = {
      {241, 204, 172}, {226, 185, 143}, {198, 150, 110}, {236, 192, 160}, {170, 120, 85}};
  static const std::uint8_t kHairs[][3] = {
      {25, 20, 18}, {60, 40, 30}, {90, 60, 35}, {150, 150, 150}, {40, 32, 28}};
  static const std::uint8_t kClothes[][3] = {
      {30, 35, 60}, {20, 20, 22}, {90, 30, 40}, {50, 70, 50}, {230, 230, 235}};
  static const std::uint8_t kEyes[][3] = {{45, 30, 20}, {70, 50, 30}, {30, 30, 30}};
  static const std::uint8_t kLips[][3] = {{190, 90, 90}, {170, 80, 80}, {200, 110, 105}};
  PortraitFeatures f{};
  f.seed = seed;
  std::uint32_t rng = seed * 2654435761u + 1;
  Pick(kBackgrounds, 4, &rng, f.background);
  Pick(kSkins, 5, &rng, f.skin);
  Pick(kHairs, 5, &rng, f.hair);
  Pick(kClothes, 5, &rng, f.clothing);
  Pick(kEyes, 3, &rng, f.eyes);
  Pick(kLips, 3, &rng, f.lips);
  f.faceWidth = static_cast<std::uint8_t>(Next(&rng));
  f.faceHeight = static_cast<std::uint8_t>(Next(&rng));
  f.hairStyle = static_cast<std::uint8_t>(Next(&rng));
  f.eyeSpacing = static_cast<std::uint8_t>(Next(&rng));
  f.mouthWidth = static_cast<std::uint8_t>(Next(&rng));
  f.shoulderWidth = static_cast<std::uint8_t>(Next(&rng));
  f.glasses = static_cast<std::uint8_t>(Next(&rng));
  return f;
}

std::vector<std::uint8_t> RenderPortraitBmp(const PortraitFeatures& f) {
  Canvas canvas;
  // Background, a little lighter at the top.
  for (int y = 0; y < kPortraitHeight; ++y) {
    canvas.Rect(0, y, kPortraitWidth - 1, y, f.background, 1.08 - 0.16 * y / kPortraitHeight);
  }
  const double cx = kPortraitWidth / 2.0;
  const double faceRx = 19 + f.faceWidth % 6;
  const double faceRy = 25 + f.faceHeight % 5;
  const double faceCy = 52;
  const int style = f.hairStyle % 3;

  // Long hair falls behind the shoulders.
  if (style == 1)
    canvas.Rect(static_cast<int>(cx - faceRx - 5), 45, static_cast<int>(cx + faceRx + 5), 92,
                f.hair);
  // Shoulders and neck.
  const double shoulderRx = 42 + f.shoulderWidth % 8;
  canvas.Ellipse(cx, 132, shoulderRx, 42, f.clothing);
  canvas.Rect(static_cast<int>(cx - 8), 70, static_cast<int>(cx + 8), 96, f.skin, 0.88);
  // Collar: an open V of skin.
  canvas.Ellipse(
      cx, 95, 9, 12, f.skin,
      [&](int x, int y) { return y >= 91 && std::abs(x - cx) < (y - 89) * 0.9; }, 0.88);
  // Hair behind the head, ears, face.
  canvas.Ellipse(cx, faceCy - 4, faceRx + 4, faceRy + 2, f.hair);
  canvas.Ellipse(cx - faceRx, faceCy + 2, 4, 7, f.skin);
  canvas.Ellipse(cx + faceRx, faceCy + 2, 4, 7, f.skin);
  canvas.Ellipse(cx, faceCy, faceRx, faceRy, f.skin);
  // Fringe over the forehead.
  const double fringe = faceCy - faceRy * (style == 2 ? 0.45 : 0.6);
  canvas.Ellipse(cx, faceCy - 4, faceRx + 4, faceRy + 2, f.hair, [&](int x, int y) {
    if (style == 2) return y < fringe + 6 * std::abs(x - cx + 6) / faceRx;  // side parting
    return y < fringe;
  });
  // Eyebrows, eyes, glasses.
  const double eyeDx = 8 + f.eyeSpacing % 4;
  const double eyeY = faceCy - 2;
  const std::uint8_t white[3] = {250, 250, 250};
  const std::uint8_t dark[3] = {15, 12, 10};
  for (int side = -1; side <= 1; side += 2) {
    double ex = cx + side * eyeDx;
    canvas.Rect(static_cast<int>(ex - 4), static_cast<int>(eyeY - 6), static_cast<int>(ex + 4),
                static_cast<int>(eyeY - 5), f.hair, 0.8);
    canvas.Ellipse(ex, eyeY, 4.2, 2.2, white);
    canvas.Ellipse(ex, eyeY, 1.9, 1.9, f.eyes);
    canvas.Ellipse(ex, eyeY, 0.8, 0.8, dark);
    if (f.glasses % 4 == 0) canvas.Ring(ex, eyeY, 6, dark);
  }
  if (f.glasses % 4 == 0)
    canvas.Rect(static_cast<int>(cx - eyeDx + 6), static_cast<int>(eyeY - 1),
                static_cast<int>(cx + eyeDx - 6), static_cast<int>(eyeY - 1), dark);
  // Nose and mouth.
  canvas.Rect(static_cast<int>(cx), static_cast<int>(eyeY + 3), static_cast<int>(cx),
              static_cast<int>(eyeY + 11), f.skin, 0.8);
  canvas.Rect(static_cast<int>(cx - 2), static_cast<int>(eyeY + 12), static_cast<int>(cx + 2),
              static_cast<int>(eyeY + 12), f.skin, 0.75);
  const double mouthRx = 5 + f.mouthWidth % 4;
  const double mouthY = eyeY + 19;
  canvas.Ellipse(cx, mouthY, mouthRx, 2.5, f.lips, [&](int, int y) { return y >= mouthY - 1; });
  return canvas.ToBmp();
}

std::vector<std::uint8_t> MakePhotoMessage(std::uint32_t seed) {
  return EncodePhotoMessage(FeaturesFromSeed(seed));
}

std::vector<std::uint8_t> PortraitOfPhotoMessage(const std::vector<std::uint8_t>& message) {
  PortraitFeatures features;
  if (DecodePhotoMessage(message.data(), message.size(), &features) != PhotoDecodeResult::kOk) {
    return {};
  }
  return RenderPortraitBmp(features);
}

}  // namespace sdtsim
