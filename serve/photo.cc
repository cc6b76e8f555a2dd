/*
 * Turns a filed photo bitmap into base64 PNG for the read document, giving JSON null when the file
 * cannot be opened, decoded or encoded.
 */
#include "serve/photo.h"

#include <fstream>

#include "serve/base64.h"
#include "serve/image.h"
#include "session/output.h"

namespace cardlink {

nlohmann::ordered_json PhotoJson(const std::string& headFile) {
  if (headFile.empty()) return nullptr;
  const std::string path = PlatformPath(headFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  // One byte beyond the limit is asked for: 1048577 bytes read mean the file is too large.
  std::string bytes(kMaxPhotoFile + 1, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kMaxPhotoFile) return nullptr;
  RgbImage image;
  if (!DecodeBitmap(bytes, &image).ok()) return nullptr;
  std::string png = EncodePng(image);
  if (png.empty()) return nullptr;
  return {{"png", Base64Encode(png)}, {"width", image.width}, {"height", image.height}};
}

}  // namespace cardlink
