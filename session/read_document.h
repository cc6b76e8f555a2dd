// The JSON document of a read: the keys of `cardlink read --json`, built in one place so that
// every command that reads a card answers with the same document.
//
//   initialized, port      whether the reader was initialised, and on which port
//   simulated              whether the vendor libraries are the simulated reader's stand-ins
//   result                 readCard's own result
//   outcome                "card", "serial-missing", "ic-card", "failed", or "none" (no read)
//   fields                 the 13 strings of the last read shown
//   headFile               the photo that read filed; only when it filed one
//   photoError             why no photo was filed; only when a record was read without one
//   cardType, card         the kind of card read ("resident", "hkmo-tw-permit", "foreign-2017",
//                          "foreign-2023" or another card type's character; "" when none was
//                          parsed) and its named fields
//   checks                 what the card's own facts say of it (session/card_checks.h): each
//                          check's "name", "verdict" ("ok", "warning", "failed", "unknown") and
//                          "text" in the run's language; empty without a card
//   age                    the holder's age today, or null
//   region                 the place the number names: "code", "name", "province", "city",
//                          "county", and "inUse" {"from", "to"} for a code retired since; or null
//   icNumber               with outcome "ic-card": the number event 1003 carried
//   reason                 the reason code, the same in every language (session/read_outcome.h)
//   lastError              why it failed, in the run's language; empty after a successful read
//   events, messages       the events received, the message boxes shown (each once, counted)
//   info                   the device's information map
//   interrupted            whether a signal ended the run
//   warnings               options that cannot take effect with this configuration
//   libraryProblems        (when there are any) why the module or a vendor library does not load
//   attempts               the number of readCard calls
//   polls                  (--watch) the number of polls: probes of a card that lies still,
//                          and the reads a poll needed
//   reads                  (--repeat, --watch) each read shown, the latest 1000 of a watch
//   trace                  (--trace) the trace lines kept, the latest 20000
#ifndef CARDLINK_SESSION_READ_DOCUMENT_H_
#define CARDLINK_SESSION_READ_DOCUMENT_H_

#include <map>
#include <string>
#include <vector>

#include "session/card_checks.h"
#include "session/notices.h"
#include "session/output.h"
#include "session/reader_session.h"

namespace cardlink {

// Everything a read command knows for its document.
struct ReadRun {
  bool initialized = false;
  int port = 0;
  bool simulated = false;
  bool haveRead = false;
  ReadOutcome last;       // with haveRead: the last read shown
  std::string lastError;  // without a read: why (load or initialisation failure)
  std::string reason;     // without a read: its reason code (session/read_outcome.h)
  MessageTally messages;
  std::vector<RecordedEvent> events;
  std::map<std::string, std::string> info;  // UTF-8
  bool interrupted = false;
  std::vector<std::string> warnings;
  std::vector<std::string> libraryProblems;
  long attempts = 0;
  long polls = -1;    // a watch's polls; -1: no watch
  bool many = false;  // with reads
  Json reads = Json::array();
  bool trace = false;  // with trace
  std::vector<std::string> traceLines;

  // Adds what one operation showed and sent: its messages always (counted), its events and
  // trace lines when `kept` (a read shown, or the initialisation).
  void AddRecord(const OperationRecord& record, bool kept);
  // Adds one read to "reads", dropping the oldest beyond kKeptReads, so that a watch of any
  // length keeps a document of bounded size; its events are bounded alike.
  void AddRead(Json read);
  static constexpr size_t kKeptReads = 1000;
  static constexpr size_t kKeptTraceLines = 20000;
  // The device's information map, converted to UTF-8.
  void TakeInfo(const IHardware* device);
};

using json = Json;

// One read's own keys: result, outcome, fields, cardType, card, checks, age, region,
// [headFile], [photoError], [icNumber], reason, lastError.
Json ReadJson(const ReadOutcome& outcome);
// The checks' keys: checks, age, region.
Json ChecksJson(const CardChecks& checks);
// The whole document.
Json ReadDocument(const ReadRun& run);
// The document before anything was read: every key a reader command's document has.
Json BaseDocument();
// The document of one read on `session`'s reader: its state, the read, and the events and
// messages of that read alone.
Json ReadDocument(const ReaderSession& session, const ReadOutcome& outcome);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_READ_DOCUMENT_H_
