// The reason codes of a read (session/read_outcome.h) as the C interface's enum: one table,
// both ways.
#ifndef CARDLINK_CAPI_REASONS_H_
#define CARDLINK_CAPI_REASONS_H_

#include <string>

#include "capi/cardlink.h"

namespace cardlink {

// CARDLINK_REASON_UNKNOWN for a code the table does not hold.
cardlink_reason ReasonOf(const std::string& code);
// "" for CARDLINK_REASON_UNKNOWN and any value the table does not hold.
const char* ReasonCode(cardlink_reason reason);

}  // namespace cardlink

#endif  // CARDLINK_CAPI_REASONS_H_
