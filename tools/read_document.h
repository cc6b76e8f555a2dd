// The JSON documents of the reader commands, as `cardlink read --json` prints them and the web
// service answers a read: one place for their keys, so that every consumer sees the same.
//
//   initialized, port          the reader's state
//   result, fields, lastError  the read (fields in UTF-8, 13 strings)
//   headFile                   the photo this read filed; only when it filed one
//   photoError                 why no photo was filed; only when a record was read without one
//   cardType, card             the kind of card read ("resident", "hkmo-tw-permit",
//                              "foreign-2017", "foreign-2023" or another card type's
//                              character; "" when none was parsed) and its named fields
//   events, messages, info     what listeners received, the message boxes shown, the
//                              device's information map
//   trace                      the module's trace lines (only when asked for)
#ifndef CARDLINK_TOOLS_READ_DOCUMENT_H_
#define CARDLINK_TOOLS_READ_DOCUMENT_H_

#include <cstddef>
#include <nlohmann/json.hpp>

#include "tools/reader_session.h"

namespace cardlink {

using json = nlohmann::ordered_json;

// The keys every reader command's document has, before anything was read.
json BaseDocument();

// Sets result, fields, cardType, card, headFile, photoError and lastError from one read.
void SetReadFields(const ReadOutcome& outcome, json* document);

// Sets events and messages from the session's records from the given positions on, info from
// the device's information map, and trace (all recorded lines) when `trace` is set.
void SetRecords(const ReaderSession& session, size_t firstMessage, size_t firstEvent, bool trace,
                json* document);

// The document of one read: the reader's state, the read, and the events and messages of
// that read alone.
json ReadDocument(const ReaderSession& session, const ReadOutcome& outcome);

}  // namespace cardlink

#endif  // CARDLINK_TOOLS_READ_DOCUMENT_H_
