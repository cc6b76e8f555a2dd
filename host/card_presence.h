// ItfCardPresence: a further function interface of a card reader, its quick look at the card
// that lies on it without reading it.
//
// A reader that offers it adds it to its own function list beside its card-reader interface; a
// host asks for it by name, getInterface("ItfCardPresence"), and converts the result by dynamic
// cast, as it does for "ItfCardReaderUID". A host that does not ask never meets it: the reader's
// other interfaces and their behaviour are unchanged.
//
// probeCard finds and selects the card on the reader, with the reader's find and select calls
// and nothing else: nothing is read from the card, no file is written, no message box shown,
// no event sent, no wait made. It runs under the device lock, never beside a read. It returns
//    1  a card answered the select: its 8 bytes of select information (which tell one chip
//       from another) are in `chip`;
//    0  no card lies on the reader;
//   -1  the probe cannot tell: the reader is not initialised, or answered otherwise (a
//       time-out, a card found that does not answer the select); a read tells more.
// `code` receives the reader library's last result code (0 when no call was made).
#ifndef CARDLINK_HOST_CARD_PRESENCE_H_
#define CARDLINK_HOST_CARD_PRESENCE_H_

#include "host/hardware.h"

// Not one of the host framework's interfaces: a host that others build knows nothing of it, so
// the module must not import it from its host. It has no definition outside this header (the
// destructor is inline); the module and each host that asks for it have their own copy of its
// virtual table and type information, and dynamic_cast matches them by the type's name.
class ItfCardPresence : public virtual IFunction {
 public:
  ~ItfCardPresence() override = default;
  virtual int probeCard(unsigned char chip[8], int* code) = 0;
};

#endif  // CARDLINK_HOST_CARD_PRESENCE_H_
