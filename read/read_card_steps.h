// readCard's sequence in its named steps, around the identity read (read/identity_steps.h):
// the card type accepted, the reopen before each read, the record's strings appended after what
// the caller's vector held, the read's result told, the pause, the reset after the read, the
// readSN options, the serial-number step, the notification with this read's strings and the
// IC-number step. The reader's readCard runs them in that order under its device lock, with the
// working folder released before anything waits for the operator.
//
// Each step works on what it is handed, never on the reader class: the port operations' state
// (sdt_device::PortState), the values of the settings, the caller's vector, a serial exchange
// to run (SerialExchange) and the read's ReadReport (last result, trace). The host's objects
// appear only through the host's interfaces, for the events and the device's entries.
#ifndef CARDLINK_READ_READ_CARD_STEPS_H_
#define CARDLINK_READ_READ_CARD_STEPS_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "device/port_operations.h"
#include "host/hardware.h"
#include "host/person_info.h"
#include "read/card_message.h"
#include "read/identity_steps.h"
#include "read/serial_exchange.h"

namespace sdt_read {

// True for the identity card; any other type is refused, with notice 419 when `promptError`.
bool AcceptCardType(HW_CARD_TYPE type, bool promptError);

// With `openWhenEachRead` nonzero, closes the port and opens the recorded one again, tracing the
// open's result; the read goes on whatever it gave.
void ReopenBeforeRead(int openWhenEachRead, const sdt_device::PortState& ports,
                      const ReadReport& report);

// Converts `record` to local text and appends the read's 13 strings to `out`, after whatever it
// held; returns the place of the first.
size_t AppendRecord(PERSONINFOA* record, const CardMessage& card, std::vector<std::string>* out);

// Tells how the read came out. A read whose photo was not filed is told like every other
// failure: the last result kPhotoNotFiled, its text shown when `promptError`. A failed read shows
// notice 489 when `promptError`.
void TellReadResult(bool success, bool photoFiled, bool promptError, ReadReport* report);

// Traces the read's success and the pause, then pauses `readDelay` ms (none when 0 or less).
void PauseAfterRead(bool success, int readDelay, const ReadReport& report);

// With `resetAfterRead` nonzero, resets the security module on the recorded port and traces it.
void ResetAfterRead(int resetAfterRead, const sdt_device::PortState& ports,
                    const ReadReport& report);

// readSN's options: its units digit for the serial-number step (0 none, 2 required, any other
// when it can be read) and its tens digit for the IC-number step after a failed read. The
// digits are C's remainder and quotient: a negative readSN gives negative digits, which count as
// nonzero and never as 2.
struct ReadSnOptions {
  explicit ReadSnOptions(int readSN) : unitsDigit(readSN % 10), tensDigit(readSN / 10) {}
  bool readsSerialNumber() const { return unitsDigit != 0; }
  bool readsIcCardAfterFailure() const { return tensDigit != 0; }

  int unitsDigit;
  int tensDigit;
};

// Has the listeners told of this read's 13 strings, those from `first` on: `out` itself when it
// held nothing before them, else a copy of them.
void NotifyThisRead(std::vector<std::string>& out, size_t first,
                    const std::function<void(std::vector<std::string>& strings)>& notify);

// One direct exchange with the reader: `frame` sent, the reply handed to `examine` (see
// sdt_serial::Exchange). False when no exchange took place.
using SerialExchange =
    std::function<bool(const unsigned char* frame, const sdt_serial::ReplyExamination& examine)>;

// Only in the open-inside mode (else false, the library may hold the port): exchanges `frame` on
// `port` at the baud rate that `baud` gives (0: 115200), asked only when the exchange takes place.
bool ExchangeInOpenInsideMode(int port, int openinif, const std::function<int()>& baud,
                              const unsigned char* frame,
                              const sdt_serial::ReplyExamination& examine);

// The serial-number step: the number, when the reply gives one, into `serialNumber` (the
// record's element 12; `port` is the one traced). False only when the number is required (units
// digit 2) and missing, with notice 553 when `promptError`.
bool ReadSerialNumber(const SerialExchange& exchange, int port, int unitsDigit, bool promptError,
                      std::string* serialNumber, const ReadReport& report);

// The read notification: with `setting` nonzero, event 1002 to the listeners with the device,
// its card-reader interface and `strings`; the setting is traced either way.
void AnnounceRead(int setting, IHardware* device, ItfCardReader2nd* reader,
                  std::vector<std::string>* strings, const ReadReport& report);

// The IC-number step: the number of an IC card on the reader, when the reply gives one and the
// device has a card-reader interface, announced as event 1003 (13 strings, the number at the
// ID number's place), the device's "checkout" entry set to "0" before and after.
void ReadIcCard(const SerialExchange& exchange, IHardware* device, const ReadReport& report);

}  // namespace sdt_read

#endif  // CARDLINK_READ_READ_CARD_STEPS_H_
