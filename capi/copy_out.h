// The one rule by which the C interface hands out a text or bytes: into the caller's buffer,
// whole or not at all (capi/cardlink.h, "Buffers and ownership").
#ifndef CARDLINK_CAPI_COPY_OUT_H_
#define CARDLINK_CAPI_COPY_OUT_H_

#include <cstddef>
#include <string>

#include "capi/cardlink.h"

namespace cardlink {

enum class Payload { kText, kBytes };

// Sets *needed (when not null) to the size of `bytes`, with the NUL of a text; writes them into
// `buffer` when they fit (CARDLINK_OK), else nothing (CARDLINK_E_BUFFER_TOO_SMALL). A null
// buffer with a size above 0 is CARDLINK_E_NULL_ARGUMENT.
cardlink_status CopyOut(const std::string& bytes, Payload payload, void* buffer, size_t size,
                        size_t* needed);

}  // namespace cardlink

#endif  // CARDLINK_CAPI_COPY_OUT_H_
