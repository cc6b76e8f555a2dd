/*
 * Translates between the reader's reasons, the C enum and the reasons' code texts through one
 * table, whose order is proved at compile time. Both lookups search the rows and fall back to a
 * value of their own when none matches.
 */
#include "capi/reasons.h"

namespace cardlink {
namespace {

struct ReasonRow {
  Reason reason;
  cardlink_reason c;
};

constexpr ReasonRow kReasons[] = {
    {Reason::kOk, CARDLINK_REASON_OK},
    {Reason::kPhotoNotFiled, CARDLINK_REASON_PHOTO_NOT_FILED},
    {Reason::kSerialMissing, CARDLINK_REASON_SERIAL_MISSING},
    {Reason::kIcCard, CARDLINK_REASON_IC_CARD},
    {Reason::kNoCard, CARDLINK_REASON_NO_CARD},
    {Reason::kCardTypeUnsupported, CARDLINK_REASON_CARD_TYPE_UNSUPPORTED},
    {Reason::kReadFailed, CARDLINK_REASON_READ_FAILED},
    {Reason::kPhotoDecodeFailed, CARDLINK_REASON_PHOTO_DECODE_FAILED},
    {Reason::kWorkingFolder, CARDLINK_REASON_WORKING_FOLDER},
    {Reason::kModuleNotLoaded, CARDLINK_REASON_MODULE_NOT_LOADED},
    {Reason::kLibraryNotLoaded, CARDLINK_REASON_LIBRARY_NOT_LOADED},
    {Reason::kReaderNotFound, CARDLINK_REASON_READER_NOT_FOUND},
    {Reason::kInterrupted, CARDLINK_REASON_INTERRUPTED},
    {Reason::kUsageError, CARDLINK_REASON_USAGE_ERROR},
};

// Row i holds Reason i and the C value i: the header's numbers are Reason's order, so a
// reason added or moved there fails here until the header follows.
constexpr bool InOrder() {
  int i = 0;
  for (const ReasonRow& row : kReasons) {
    if (static_cast<int>(row.reason) != i || static_cast<int>(row.c) != i) return false;
    ++i;
  }
  // The loop alone would accept a table that stops early. With kUsageError at 13, i must end at
  // 14; without the last row it would end at 13 and the build would fail.
  return static_cast<int>(Reason::kUsageError) + 1 == i;
}
static_assert(InOrder(), "the header's reasons follow Reason's order, one row each");

}  // namespace

cardlink_reason CReasonOf(Reason reason) {
  for (const ReasonRow& row : kReasons) {
    if (row.reason == reason) return row.c;
  }
  return CARDLINK_REASON_UNKNOWN;
}

// Takes a plain int, so a number outside the enum is compared with the rows and ends at "", never
// used as an index.
const char* CReasonCode(int reason) {
  for (const ReasonRow& row : kReasons) {
    if (static_cast<int>(row.c) == reason) return ReasonName(row.reason);
  }
  return "";
}

}  // namespace cardlink
