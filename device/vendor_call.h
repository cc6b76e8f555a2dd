// Guarded calls through the vendor entry table, and the port test.
//
// No entry of the table is ever called while it is null: a library that lacks an entry still
// binds (the entries that no operation calls need not exist), and only the operations that
// need the missing entry fail. A refused call yields the code that the operation's own failure
// would give: kRefusedSdtCode (1, "port open failed / port not open") for the SDT_ entries and
// kRefusedGetBmpCode (0, "calling the reader library failed") for the photo decoder.
#ifndef CARDLINK_DEVICE_VENDOR_CALL_H_
#define CARDLINK_DEVICE_VENDOR_CALL_H_

#include "vendor/sdtapi.h"

namespace sdt_device {

constexpr int kRefusedSdtCode = 1;
constexpr int kRefusedGetBmpCode = 0;

// Calls `entry` with `args`, or returns `refused` without a call when `entry` is null.
template <typename Entry, typename... Args>
int CallEntry(Entry entry, int refused, Args... args) {
  if (entry == nullptr) return refused;
  return entry(args...);
}

// Calls an SDT_ entry; a null entry yields kRefusedSdtCode.
template <typename Entry, typename... Args>
int CallSdt(Entry entry, Args... args) {
  return CallEntry(entry, kRefusedSdtCode, args...);
}

// The port test of most operations: 1..1016, this one range (17..1000 pass as well).
inline bool PassesPortTest(long port) {
  return port >= kSdtFirstSerialPort && port <= kSdtLastUsbPort;
}

// A port number above 1000 counts as USB wherever the kind matters.
inline bool IsUsbPort(long port) { return SdtIsUsbPort(port); }

}  // namespace sdt_device

#endif  // CARDLINK_DEVICE_VENDOR_CALL_H_
