// The JSON documents of the reader commands.
#include "tools/read_document.h"

#include "host/host_settings.h"

namespace cardlink {
namespace {

// `first` counts from the start of the session's list: with 7 messages recorded and `first` 5,
// entries 5 and 6 are written. A position at or past the end gives an empty array, not null.
json MessagesJson(const std::vector<RecordedMessage>& messages, size_t first) {
  json list = json::array();
  for (size_t i = first; i < messages.size(); ++i) {
    const RecordedMessage& m = messages[i];
    list.push_back(
        {{"form", m.form}, {"text", m.text}, {"buttons", m.buttons}, {"answer", m.answer}});
  }
  return list;
}

json EventsJson(const std::vector<RecordedEvent>& events, size_t first) {
  json list = json::array();
  for (size_t i = first; i < events.size(); ++i) {
    list.push_back({{"event", events[i].event}, {"data", events[i].data}});
  }
  return list;
}

// Without a device the result is an empty object. The values arrive in GBK and are converted
// because JSON text must be UTF-8; the keys are copied unchanged.
json InfoJson(const IHardware* device) {
  json info = json::object();
  if (device == nullptr) return info;
  for (const auto& entry : device->infoSnapshot()) info[entry.first] = GbkToUtf8(entry.second);
  return info;
}

}  // namespace

// The ordered JSON type keeps insertion order, so this list fixes the order of the printed keys.
// Later assignments replace values in place, while headFile, photoError and trace are appended
// after info.
json BaseDocument() {
  return {{"initialized", false},
          {"port", 0},
          {"result", false},
          {"fields", json::array()},
          {"cardType", ""},
          {"card", json::object()},
          {"lastError", ""},
          {"events", json::array()},
          {"messages", json::array()},
          {"info", json::object()}};
}

void SetReadFields(const ReadOutcome& outcome, json* document) {
  (*document)["result"] = outcome.result;
  (*document)["fields"] = outcome.fields;
  (*document)["cardType"] = outcome.cardType;
  // Built afresh so that a document reused for another read keeps no fields of the previous card.
  json card = json::object();
  for (const auto& field : outcome.card) card[field.first] = field.second;
  (*document)["card"] = card;
  // A photo is named only when this read filed one; a record without one says why.
  document->erase("headFile");
  document->erase("photoError");
  if (!outcome.headFile.empty()) (*document)["headFile"] = outcome.headFile;
  if (!outcome.photoError.empty()) (*document)["photoError"] = outcome.photoError;
  (*document)["lastError"] = outcome.lastError;
}

void SetRecords(const ReaderSession& session, size_t firstMessage, size_t firstEvent, bool trace,
                json* document) {
  (*document)["events"] = EventsJson(session.events(), firstEvent);
  (*document)["messages"] = MessagesJson(session.messages(), firstMessage);
  (*document)["info"] = InfoJson(session.device());
  // Without `trace`, a trace key already in the document is left as it is.
  if (trace) (*document)["trace"] = session.traceLines();
}

// Call this before ReaderSession::ClearRecords(), since the outcome's positions index the
// session's current lists.
json ReadDocument(const ReaderSession& session, const ReadOutcome& outcome) {
  json document = BaseDocument();
  IHardware* device = session.device();
  document["initialized"] = device != nullptr && device->isInitialized();
  document["port"] = device != nullptr ? device->port : 0;
  SetReadFields(outcome, &document);
  SetRecords(session, outcome.firstMessage, outcome.firstEvent, false, &document);
  return document;
}

}  // namespace cardlink
