// The simulated photo message and the portrait drawn from it.
#include "sim/photo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sim/sim.h"

namespace sdtsim {

namespace {

// Turns a seed into portrait features, packs them into a 1024-byte message with a checksum, and on
// the way back verifies such a message before drawing its features as a BMP. The message holds the
// magic in bytes 0 to 3, the version in 4, the feature count in 5, the seed from 6, the features
// in 10 to 34, filler up to 1019 and the CRC from 1020. Nothing is kept between calls and the
// random state is passed by pointer, so equal input gives equal bytes and the order of the draws
// is part of the result.
constexpr std::size_t kSeedOffset = 6;
constexpr std::size_t kFeatureOffset = 10;
constexpr std::size_t kChecksumOffset = kPhotoMessageSize - 4;

// Least significant byte first, whatever the host's byte order; both the message and the BMP
// header rely on this.
void PutU32(std::uint32_t value, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* in) {
  // The top byte is widened to unsigned before the shift, because a promoted int would overflow
  // for values from 0x80 up. The lower three fit in an int.
  return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// xorshift32; never yields 0 from a non-zero state.
std::uint32_t Next(std::uint32_t* state) {
  // Zero would stay zero through every shift and xor, so it is replaced here. Callers can reach
  // it: a message seed of 0xA5A5A5A5 starts the filler stream at 0.
  std::uint32_t x = *state == 0 ? 0x9E3779B9u : *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

// Takes four draws from the stream, one for the palette row and three for the channels. `count`
// must not exceed the rows of `palette`, since nothing else bounds the index.
void Pick(const std::uint8_t (*palette)[3], int count, std::uint32_t* rng, std::uint8_t* out) {
  const std::uint8_t* base = palette[Next(rng) % count];
  for (int i = 0; i < 3; ++i) {
    // Gives -8 to 8. The clamp matters for palette values below 8 or above 247; 245 reaches at
    // most 253.
    int jitter = static_cast<int>(Next(rng) % 17) - 8;
    out[i] = static_cast<std::uint8_t>(std::clamp(base[i] + jitter, 0, 255));
  }
}

// Shades are fractions of kFull, and lengths that need it are in tenths of a pixel: the drawing
// is integer arithmetic throughout, so every build, whatever its floating point, draws the same
// picture to the bit.
constexpr std::int64_t kFull = 1 << 16;
constexpr std::int64_t kTenths = 10;

// Rounded to the nearest step of 1/65536: Percent(88) is (5767168 + 50) / 100 = 57672.
constexpr std::int64_t Percent(int percent) { return (percent * kFull + 50) / 100; }

// A drawing surface, top row first.
class Canvas {
 public:
  Canvas() : pixels_(kPortraitWidth * kPortraitHeight * 3, 0) {}

  void Set(int x, int y, const std::uint8_t* rgb, std::int64_t shade = kFull) {
    // Points off the surface are dropped, so a shape may overhang the edge.
    if (x < 0 || y < 0 || x >= kPortraitWidth || y >= kPortraitHeight) return;
    std::uint8_t* p = &pixels_[(y * kPortraitWidth + x) * 3];
    for (int i = 0; i < 3; ++i) {
      // A shade above kFull brightens, so the product can pass 255: 245 at 108 % gives 264 and is
      // stored as 255. Without the clamp it would wrap to a dark value.
      p[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(rgb[i] * shade / kFull, 0, 255));
    }
  }

  // Fills the ellipse centred at (cx, cy) with radii in tenths of a pixel; `keep` selects part
  // of it.
  template <typename Keep>
  void Ellipse(int cx, int cy, std::int64_t rxTenths, std::int64_t ryTenths,
               const std::uint8_t* rgb, Keep keep, std::int64_t shade = kFull) {
    // The ellipse equation is multiplied out by both squared radii to avoid fractions. For the
    // widest shoulders (490 by 420 tenths) the product is about 4.2e10, beyond 32 bits. Both radii
    // must be above zero, as they become divisors below.
    const std::int64_t rx2 = rxTenths * rxTenths, ry2 = ryTenths * ryTenths;
    const std::int64_t whole = rx2 * ry2;
    for (int y = 0; y < kPortraitHeight; ++y) {
      for (int x = 0; x < kPortraitWidth; ++x) {
        const std::int64_t dx = (x - cx) * kTenths, dy = (y - cy) * kTenths;
        const std::int64_t inside = dx * dx * ry2 + dy * dy * rx2;  // at most `whole` inside
        if (inside > whole || !keep(x, y)) continue;
        // Light from the upper left: a little darker towards the lower right rim, by up to
        // 12 % of `d * (1 + dx/rx) / 2` where d is the squared distance from the centre.
        const std::int64_t d = inside * kFull / whole;
        const std::int64_t towardsRight = kFull + dx * kFull / rxTenths;
        const std::int64_t light = kFull - 6 * d * towardsRight / (100 * kFull);
        Set(x, y, rgb, shade * light / kFull);
      }
    }
  }
  void Ellipse(int cx, int cy, std::int64_t rxTenths, std::int64_t ryTenths,
               const std::uint8_t* rgb) {
    // A separate overload, because the type of `keep` could not be deduced from a default
    // argument.
    Ellipse(cx, cy, rxTenths, ryTenths, rgb, [](int, int) { return true; });
  }

  // A ring of radius `rTenths` and 1.2 pixels wide.
  void Ring(int cx, int cy, std::int64_t rTenths, const std::uint8_t* rgb) {
    // Compared as squares to avoid a root. For a radius of 60 the limits are 54 and 66, so an
    // offset of (5, 3) pixels, 3400 when squared in tenths, lies between 2916 and 4356. A radius
    // below 6 would make `inner` negative and its square misleading.
    const std::int64_t inner = rTenths - 6, outer = rTenths + 6;
    for (int y = 0; y < kPortraitHeight; ++y) {
      for (int x = 0; x < kPortraitWidth; ++x) {
        const std::int64_t dx = (x - cx) * kTenths, dy = (y - cy) * kTenths;
        const std::int64_t d2 = dx * dx + dy * dy;
        if (d2 >= inner * inner && d2 <= outer * outer) Set(x, y, rgb);
      }
    }
  }

  // Both corners are included, and a reversed range draws nothing. Unlike the ellipses it has one
  // flat shade.
  void Rect(int x0, int y0, int x1, int y1, const std::uint8_t* rgb, std::int64_t shade = kFull) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) Set(x, y, rgb, shade);
    }
  }

  std::vector<std::uint8_t> ToBmp() const {
    // Zero filling also supplies the header fields not set below, among them the compression field
    // (0, uncompressed), and the two padding bytes at the end of each row.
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
      // The top row of the canvas goes last: y = 0 starts at 54 + 125 * 308 = 38554.
      std::uint8_t* row = &bmp[54 + (kPortraitHeight - 1 - y) * kPortraitRowBytes];
      for (int x = 0; x < kPortraitWidth; ++x) {
        const std::uint8_t* p = &pixels_[(y * kPortraitWidth + x) * 3];
        // BMP stores blue, green, red, the reverse of the canvas.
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

// Works bit by bit without a table. No bytes give 0, and `data` is then not read.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction turns the low bit into a mask, all ones or all zeros, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

PhotoDecodeResult DecodePhotoMessage(const std::uint8_t* data, std::size_t size,
                                     PortraitFeatures* features) {
  // The length comes first because every later check reads at fixed offsets. The order also
  // decides the result: a changed version byte reports kBadVersion although the checksum no longer
  // matches either.
  if (data == nullptr || size != kPhotoMessageSize) return PhotoDecodeResult::kBadLength;
  if (std::memcmp(data, kPhotoMagic, sizeof kPhotoMagic) != 0) return PhotoDecodeResult::kBadMagic;
  if (data[4] != kPhotoVersion || data[5] != kPhotoFeatureBytes) {
    return PhotoDecodeResult::kBadVersion;
  }
  if (Crc32(data, kChecksumOffset) != GetU32(data + kChecksumOffset)) {
    return PhotoDecodeResult::kBadChecksum;
  }
  // Null means the caller wants the verdict alone. On any failure `*features` stays untouched.
  if (features != nullptr) {
    const std::uint8_t* f = data + kFeatureOffset;
    // The order must match the one in EncodePhotoMessage. Six colours of three bytes and seven
    // shape bytes make up the 25 of kPhotoFeatureBytes.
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
    // The seed is carried along but the features are not derived from it again; the drawing uses
    // the stored features alone.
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
  // Fills bytes 35 to 1019. The decoder gives them no meaning, but the checksum covers them.
  for (std::size_t i = kFeatureOffset + kPhotoFeatureBytes; i < kChecksumOffset; ++i) {
    message[i] = static_cast<std::uint8_t>(Next(&rng) >> 24);
  }
  // Must come last: the checksum covers all 1020 bytes before it.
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
  // The product wraps modulo 2^32 by design of unsigned arithmetic, and the added 1 gives seed 0
  // the start value 1.
  std::uint32_t rng = seed * 2654435761u + 1;
  // Each count repeats the number of rows in its table and must change with it. An added, removed
  // or moved draw shifts all later ones, and so changes the picture of nearly any seed.
  Pick(kBackgrounds, 4, &rng, f.background);
  Pick(kSkins, 5, &rng, f.skin);
  Pick(kHairs, 5, &rng, f.hair);
  Pick(kClothes, 5, &rng, f.clothing);
  Pick(kEyes, 3, &rng, f.eyes);
  Pick(kLips, 3, &rng, f.lips);
  // The full byte is kept; RenderPortraitBmp reduces it to its range.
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
  static_assert(kPortraitWidth % 2 == 0, "the portrait is centred on a whole pixel");
  Canvas canvas;
  // Background, a little lighter at the top: from 108 % at the top row down by 16 %.
  for (int y = 0; y < kPortraitHeight; ++y) {
    // Drawing goes from back to front, each shape covering the earlier ones. In the bottom row the
    // shade is (13608 - 2000) / 12600, about 92 %.
    canvas.Rect(0, y, kPortraitWidth - 1, y, f.background,
                (108 * kPortraitHeight - 16 * y) * kFull / (100 * kPortraitHeight));
  }
  const int cx = kPortraitWidth / 2;
  // 19 to 24 pixels, and 25 to 29 for the height; a stored 255 gives 19 + 3 = 22.
  const int faceRx = 19 + f.faceWidth % 6;
  const int faceRy = 25 + f.faceHeight % 5;
  const int faceCy = 52;
  const int style = f.hairStyle % 3;

  // Long hair falls behind the shoulders.
  if (style == 1) canvas.Rect(cx - faceRx - 5, 45, cx + faceRx + 5, 92, f.hair);
  // Shoulders and neck.
  const int shoulderRx = 42 + f.shoulderWidth % 8;
  // The centre lies below the last row, 125, so just the upper arc from row 90 shows.
  canvas.Ellipse(cx, 132, shoulderRx * kTenths, 42 * kTenths, f.clothing);
  canvas.Rect(cx - 8, 70, cx + 8, 96, f.skin, Percent(88));
  // Collar: an open V of skin, |x - cx| < 0.9 (y - 89).
  canvas.Ellipse(
      cx, 95, 9 * kTenths, 12 * kTenths, f.skin,
      [&](int x, int y) { return y >= 91 && 10 * std::abs(x - cx) < 9 * (y - 89); }, Percent(88));
  // Hair behind the head, ears, face.
  canvas.Ellipse(cx, faceCy - 4, (faceRx + 4) * kTenths, (faceRy + 2) * kTenths, f.hair);
  // The ears are centred on the edge of the face, which is drawn next and hides their inner
  // halves.
  canvas.Ellipse(cx - faceRx, faceCy + 2, 4 * kTenths, 7 * kTenths, f.skin);
  canvas.Ellipse(cx + faceRx, faceCy + 2, 4 * kTenths, 7 * kTenths, f.skin);
  canvas.Ellipse(cx, faceCy, faceRx * kTenths, faceRy * kTenths, f.skin);
  // Fringe over the forehead, down to 0.6 of the face's height above its centre, or for a side
  // parting 0.45 of it, falling by 6 pixels per face width away from the parting.
  canvas.Ellipse(
      cx, faceCy - 4, (faceRx + 4) * kTenths, (faceRy + 2) * kTenths, f.hair, [&](int x, int y) {
        // Both sides are multiplied by 100 * faceRx, which is positive and keeps the comparison's
        // direction. With radii 20 and 25 the hair ends above row 40.75 at the parting (x = 45)
        // and above 46.75 twenty pixels away.
        if (style == 2) {
          return 100 * faceRx * y <
                 100 * faceRx * faceCy - 45 * faceRy * faceRx + 600 * std::abs(x - cx + 6);
        }
        // With a face radius of 25 this is y < 37.
        return 100 * y < 100 * faceCy - 60 * faceRy;
      });
  // Eyebrows, eyes, glasses.
  const int eyeDx = 8 + f.eyeSpacing % 4;
  const int eyeY = faceCy - 2;
  const bool glasses = f.glasses % 4 == 0;
  const std::uint8_t white[3] = {250, 250, 250};
  const std::uint8_t dark[3] = {15, 12, 10};
  for (int side = -1; side <= 1; side += 2) {
    const int ex = cx + side * eyeDx;
    canvas.Rect(ex - 4, eyeY - 6, ex + 4, eyeY - 5, f.hair, Percent(80));
    canvas.Ellipse(ex, eyeY, 42, 22, white);
    // At 1.9 pixels this covers 3 by 3 pixels, and the pupil of 0.8 just the centre one, so the
    // order white, iris, pupil matters.
    canvas.Ellipse(ex, eyeY, 19, 19, f.eyes);
    canvas.Ellipse(ex, eyeY, 8, 8, dark);
    if (glasses) canvas.Ring(ex, eyeY, 6 * kTenths, dark);
  }
  // Joins the inner sides of the two rings, 5 pixels long for an eye distance of 8 and 11 for 11.
  if (glasses) canvas.Rect(cx - eyeDx + 6, eyeY - 1, cx + eyeDx - 6, eyeY - 1, dark);
  // Nose and mouth.
  canvas.Rect(cx, eyeY + 3, cx, eyeY + 11, f.skin, Percent(80));
  canvas.Rect(cx - 2, eyeY + 12, cx + 2, eyeY + 12, f.skin, Percent(75));
  const int mouthRx = 5 + f.mouthWidth % 4;
  const int mouthY = eyeY + 19;
  // The ellipse would start two rows above its centre; `keep` cuts the first, which flattens the
  // upper lip.
  canvas.Ellipse(cx, mouthY, mouthRx * kTenths, 25, f.lips,
                 [&](int, int y) { return y >= mouthY - 1; });
  return canvas.ToBmp();
}

std::vector<std::uint8_t> MakePhotoMessage(std::uint32_t seed) {
  return EncodePhotoMessage(FeaturesFromSeed(seed));
}

std::vector<std::uint8_t> PortraitOfPhotoMessage(const std::vector<std::uint8_t>& message) {
  PortraitFeatures features;
  // An empty vector fails on its length, whatever its data pointer is, and `features` is read only
  // after kOk.
  if (DecodePhotoMessage(message.data(), message.size(), &features) != PhotoDecodeResult::kOk) {
    return {};
  }
  return RenderPortraitBmp(features);
}

}  // namespace sdtsim
