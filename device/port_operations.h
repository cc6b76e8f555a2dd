// The port and SAM operations as a unit of their own: open a port (in the open-inside mode only
// record it), close it, reset the security module, read the SAM identifier into a caller's
// buffer, the device identifier with its cache, the probe of a port that the discovery tries and
// the baud rate that an initialisation sets. The reader's OpenCardReader, CloseCardReader,
// ResetCardReader, GetSAMIDA, getDeviceUniqueID, TryPort and ApplyBaudRate hand them their state.
//
// Each works on the state it is handed (PortState), never on the reader class: the bound
// entries, the reader's port and last result, the open-inside mode and the trace setting. Only
// OpenPort writes the port and the last result. Results follow the reader's convention: 0
// success, -1 failure; a failed open shows the code's text to the operator.
#ifndef CARDLINK_DEVICE_PORT_OPERATIONS_H_
#define CARDLINK_DEVICE_PORT_OPERATIONS_H_

#include <functional>
#include <string>

#include "plugin/entry_table.h"

namespace sdt_device {

struct PortState {
  const SdtEntryTable* entries;
  int* port;        // the reader's port
  int* lastResult;  // the reader's last result
  int openinif;     // nonzero: the library opens and closes the port within each call
  int debug;        // nonzero: ReadSamId writes its trace lines
};

// Sets `*port` to `opened`. A read's reopen opens the port already recorded while a health
// check on another thread may read it: a port that does not change is not written.
void RecordPort(int* port, int opened);

// In the open-inside mode records `portToOpen` (whatever its value) with the last result 144.
// Otherwise a port of 0 or below is left alone (0, nothing changed); any other is opened and
// its result kept as the last result. A port that opens is recorded; one that does not gets
// two SAM resets (flag 0, then 1) when it is within the numbering's range, a close, and the
// notice of its code, and -1, the recorded port as it was.
long OpenPort(const PortState& state, long portToOpen);

// Closes the recorded port: 0 in the open-inside mode without a call, -1 when the port fails
// the port test, else the close's verdict.
long ClosePort(const PortState& state);

// Resets the security module on `port` with the open-inside flag, without a port test.
long ResetSam(const PortState& state, int port);

// Reads the SAM identifier of the reader on its recorded port (-1 without a call when the port
// fails the port test). The library writes into a buffer of its own size; `buffer` receives the
// identifier only when it fits within `length` with its NUL, and never a byte at or past
// `length`: an identifier that does not fit leaves an empty text and fails, and a null buffer
// or a length of 0 fails with nothing written.
long ReadSamId(const PortState& state, char* buffer, unsigned int length);

// The device identifier's place in the host's information map of the device.
struct IdentifierCache {
  std::function<std::string()> stored;
  std::function<void(const std::string& id)> store;
};

// The cached identifier, unless `force` is set or none is cached; else the SAM identifier read
// anew (into a zero-filled buffer of the identifier's size, never read past it when the library
// left it unterminated) and cached, or empty, the cache untouched, when it cannot be read.
std::string DeviceUniqueId(const PortState& state, bool force, const IdentifierCache& cache);

// Whether the reader answers on `candidate`: it opens (OpenPort), and, when `checkDevId` is
// nonzero, `identified` says that it gives its device identifier. A port that opens but gives
// none is closed again outside the open-inside mode, so that a search leaves no port held open
// that is not claimed; it stays the recorded port until the next open replaces it.
bool TryPort(const PortState& state, int candidate, int checkDevId,
             const std::function<bool()>& identified);

// With `combaud` nonzero, sets the reader's baud rate on the recorded port to it, from the rate
// that the library reports.
void SetBaudRate(const PortState& state, int combaud);

}  // namespace sdt_device

#endif  // CARDLINK_DEVICE_PORT_OPERATIONS_H_
