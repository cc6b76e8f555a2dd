#include "capi/reasons.h"

namespace cardlink {
namespace {

struct ReasonRow {
  cardlink_reason reason;
  const char* code;
};

constexpr ReasonRow kReasons[] = {
    {CARDLINK_REASON_OK, "ok"},
    {CARDLINK_REASON_PHOTO_NOT_FILED, "photo-not-filed"},
    {CARDLINK_REASON_SERIAL_MISSING, "serial-missing"},
    {CARDLINK_REASON_IC_CARD, "ic-card"},
    {CARDLINK_REASON_NO_CARD, "no-card"},
    {CARDLINK_REASON_CARD_TYPE_UNSUPPORTED, "card-type-unsupported"},
    {CARDLINK_REASON_READ_FAILED, "read-failed"},
    {CARDLINK_REASON_PHOTO_DECODE_FAILED, "photo-decode-failed"},
    {CARDLINK_REASON_WORKING_FOLDER, "working-folder"},
    {CARDLINK_REASON_MODULE_NOT_LOADED, "module-not-loaded"},
    {CARDLINK_REASON_LIBRARY_NOT_LOADED, "library-not-loaded"},
    {CARDLINK_REASON_READER_NOT_FOUND, "reader-not-found"},
    {CARDLINK_REASON_INTERRUPTED, "interrupted"},
    {CARDLINK_REASON_USAGE_ERROR, "usage-error"},
};

}  // namespace

cardlink_reason ReasonOf(const std::string& code) {
  for (const ReasonRow& row : kReasons) {
    if (code == row.code) return row.reason;
  }
  return CARDLINK_REASON_UNKNOWN;
}

const char* ReasonCode(cardlink_reason reason) {
  for (const ReasonRow& row : kReasons) {
    if (reason == row.reason) return row.code;
  }
  return "";
}

}  // namespace cardlink
