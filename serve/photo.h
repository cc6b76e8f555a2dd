// The photo of a read as the service sends it: {"png": base64, "width", "height"}.
#ifndef CARDLINK_SERVE_PHOTO_H_
#define CARDLINK_SERVE_PHOTO_H_

#include <nlohmann/json.hpp>
#include <string>

namespace cardlink {

// The largest photo file read, in bytes (a card's photo bitmap is about 38 KB).
constexpr size_t kMaxPhotoFile = 1 << 20;

// The photo filed at `headFile` (the module's path, relative to the working folder, with
// either kind of slash), as PNG; null when there is none or it cannot be decoded.
nlohmann::ordered_json PhotoJson(const std::string& headFile);

}  // namespace cardlink

#endif  // CARDLINK_SERVE_PHOTO_H_
