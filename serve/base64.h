// Base64 (the standard alphabet with padding) for the photo in the JSON documents.
#ifndef CARDLINK_SERVE_BASE64_H_
#define CARDLINK_SERVE_BASE64_H_

#include <string>

namespace cardlink {

std::string Base64Encode(const std::string& bytes);

}  // namespace cardlink

#endif  // CARDLINK_SERVE_BASE64_H_
