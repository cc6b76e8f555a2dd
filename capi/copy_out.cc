#include "capi/copy_out.h"

#include <cstring>

namespace cardlink {

cardlink_status CopyOut(const std::string& bytes, Payload payload, void* buffer, size_t size,
                        size_t* needed) {
  const size_t whole = bytes.size() + (payload == Payload::kText ? 1 : 0);
  if (needed != nullptr) *needed = whole;
  if (buffer == nullptr && size > 0) return CARDLINK_E_NULL_ARGUMENT;
  if (size < whole) return CARDLINK_E_BUFFER_TOO_SMALL;
  char* out = static_cast<char*>(buffer);
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  if (payload == Payload::kText) out[bytes.size()] = '\0';
  return CARDLINK_OK;
}

}  // namespace cardlink
