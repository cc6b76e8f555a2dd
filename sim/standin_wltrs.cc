// The stand-in for the vendor's photo decoder WltRS.dll: GetBmp reads a photo message file
// (".wlt", format in sim/photo_format.md) and writes the portrait as "zp.bmp" beside it.
// Results: 1 success; -2 a suffix other than ".wlt"; -3 a file that cannot be opened; -4 a
// message that does not decode; -6 no reader of the kind that `mode` names (1 serial, 2 USB)
// is attached; -1 the bitmap could not be written; or a result scripted in the core.
#include <strings.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "sim/entries.h"
#include "sim/photo.h"
#include "sim/simulated_marker.h"
#include "vendor/wltrs.h"

#if defined(_WIN32)
#define SDTSIM_EXPORT __declspec(dllexport)
#else
#define SDTSIM_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr int kDecoded = 1;
constexpr int kWriteFailed = -1;
constexpr int kBadSuffix = -2;
constexpr int kOpenFailed = -3;
constexpr int kBadFormat = -4;
constexpr int kNoDevice = -6;

bool HasWltSuffix(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".wlt") == 0;
}

std::string BitmapPathBeside(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string("zp.bmp") : path.substr(0, slash + 1) + "zp.bmp";
}

// Reads at most `limit` bytes; false when the file cannot be opened.
bool ReadFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->resize(limit);
  std::size_t n = std::fread(bytes->data(), 1, limit, file);
  std::fclose(file);
  bytes->resize(n);
  return true;
}

}  // namespace

extern "C" SDTSIM_EXPORT int SDT_CALL GetBmp(char* file, int mode) {
  int code;
  if (sdtsim::entries::GetBmpScripted(mode, &code)) return code;
  if (file == nullptr) return kOpenFailed;
  std::string path = file;
  if (!HasWltSuffix(path)) return kBadSuffix;
  std::vector<std::uint8_t> message;
  // One byte more than a message so that a longer file is seen as one.
  if (!ReadFile(path, sdtsim::kPhotoMessageSize + 1, &message)) return kOpenFailed;
  sdtsim::PortraitFeatures features;
  if (sdtsim::DecodePhotoMessage(message.data(), message.size(), &features) !=
      sdtsim::PhotoDecodeResult::kOk) {
    return kBadFormat;
  }
  if (!sdtsim::entries::ReaderForMode(mode)) return kNoDevice;
  std::vector<std::uint8_t> bmp = sdtsim::RenderPortraitBmp(features);
  std::FILE* out = std::fopen(BitmapPathBeside(path).c_str(), "wb");
  if (out == nullptr) return kWriteFailed;
  bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
  written = std::fclose(out) == 0 && written;
  return written ? kDecoded : kWriteFailed;
}

static_assert(std::is_same_v<decltype(&GetBmp), GetBmp_t>, "GetBmp");

// The mark of the simulated reader (sim/simulated_marker.h).
extern "C" SDTSIM_EXPORT const char* SDTSIM_SimulatedReader() { return SDTSIM_MARKER_TEXT; }
static_assert(std::is_same_v<decltype(&SDTSIM_SimulatedReader), SdtsimSimulatedReader_t>);
