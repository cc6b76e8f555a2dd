// The module's operator texts: every text that it shows, by its message number in the host's
// translation catalogues, with its default text (GBK, the module's own language): its notices
// and the result-code table's rows.
//
// A small library of their own, built with the module's GBK texts, that the module and the
// host side both link: the host side tells the module's notices apart by their texts (a
// notice reaches a host as text alone), and knows them from these rows rather than a copy
// that can drift.
#ifndef CARDLINK_DEVICE_MODULE_TEXTS_H_
#define CARDLINK_DEVICE_MODULE_TEXTS_H_

#include <cstddef>

namespace sdt_texts {

// A text that the module shows: its message number and its default text (GBK).
struct Message {
  int number;
  const char* defaultText;
};

// The notices and questions of the module.
extern const Message kLibrariesNotLoaded;   // a vendor library did not load
extern const Message kNoPortQuestion;       // no port answered; "%s" the configuration file
extern const Message kNoDeviceIdQuestion;   // no device identifier; "%s" likewise
extern const Message kCardTypeUnsupported;  // readCard asked for another card type
extern const Message kReadFailed;           // a read failed: place or replace the card
extern const Message kIcNumberFailed;       // the IC number that a read required is missing
extern const Message kUnknownCode;          // a result code that the table does not hold

// A row of the result-code table: a result code and its text.
struct ResultCodeRow {
  int code;
  Message message;
};

// In the order in which the module fills (and translates) its table.
constexpr std::size_t kResultCodeRowCount = 34;
extern const ResultCodeRow kResultCodeRows[kResultCodeRowCount];

// The text of message `number`, any of the above; null for a number that is no module text.
const Message* MessageOf(int number);

}  // namespace sdt_texts

#endif  // CARDLINK_DEVICE_MODULE_TEXTS_H_
