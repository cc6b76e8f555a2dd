// The reason codes of a read (session/read_outcome.h, Reason) as the C interface's enum: the
// C enum follows Reason's order, which a compile-time check holds row by row.
#ifndef CARDLINK_CAPI_REASONS_H_
#define CARDLINK_CAPI_REASONS_H_

#include "capi/cardlink.h"
#include "session/read_outcome.h"

namespace cardlink {

cardlink_reason CReasonOf(Reason reason);
// "" for CARDLINK_REASON_UNKNOWN and any value that is no reason.
const char* CReasonCode(int reason);

}  // namespace cardlink

#endif  // CARDLINK_CAPI_REASONS_H_
