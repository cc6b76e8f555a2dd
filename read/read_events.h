// The events with which a card read is announced to the host's listeners, and the records that
// travel as their `param` (the record's address, pointer-sized). Both the record and the data
// live in the reader's frame and are valid only while CEventManager::notify runs.
//
//   kEventSecondRead (1002): an identity card was read. param: SecondReadEventRecord*;
//     data: std::vector<std::string>* holding the 13-string output record.
//   kEventIcCardRead (1003): an IC card number was read. param: IcCardEventRecord*;
//     data: std::vector<std::string>* of 13 strings, all empty but element 4, the number.
#ifndef CARDLINK_READ_READ_EVENTS_H_
#define CARDLINK_READ_READ_EVENTS_H_

#include "host/hardware.h"

constexpr int kEventSecondRead = 1002;
constexpr int kEventIcCardRead = 1003;

struct SecondReadEventRecord {
  IHardware* device;
  ItfCardReader2nd* reader;
};

struct IcCardEventRecord {
  IHardwareImpl* device;
  ItfCardReaderUID* reader;
};

static_assert(sizeof(SecondReadEventRecord) == 2 * sizeof(void*) &&
                  sizeof(IcCardEventRecord) == 2 * sizeof(void*),
              "an event's record is the device's and the reader's addresses");

#endif  // CARDLINK_READ_READ_EVENTS_H_
