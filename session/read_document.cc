// The read document.
#include "session/read_document.h"

#include "host/host_settings.h"

namespace cardlink {

// Messages are tallied even when the record is not kept, because the tally grows only with
// distinct messages. Events and trace lines would grow with each record, so they are added for
// kept records only and cut to their limits.
void ReadRun::AddRecord(const OperationRecord& record, bool kept) {
  for (const RecordedMessage& message : record.messages) messages.Add(message);
  if (!kept) return;
  events.insert(events.end(), record.events.begin(), record.events.end());
  if (events.size() > kKeptReads) {
    // The oldest entries go: what remains is the last kKeptReads events, so this constant limits
    // events as well as reads.
    events.erase(events.begin(), events.end() - static_cast<long>(kKeptReads));
  }
  if (trace) {
    traceLines.insert(traceLines.end(), record.trace.begin(), record.trace.end());
    if (traceLines.size() > kKeptTraceLines) {
      traceLines.erase(traceLines.begin(), traceLines.end() - static_cast<long>(kKeptTraceLines));
    }
  }
}

void ReadRun::AddRead(Json read) {
  reads.push_back(std::move(read));
  // Dropping one is enough to hold the limit, since each call adds one. The oldest read goes
  // first.
  if (reads.size() > kKeptReads) reads.erase(reads.begin());
}

void ReadRun::TakeInfo(const IHardware* device) {
  // Cleared before the null test, so that a run without a device does not keep the values of an
  // earlier call.
  info.clear();
  if (device == nullptr) return;
  // The device's values are GBK, while the JSON document needs UTF-8.
  for (const auto& entry : device->infoSnapshot()) info[entry.first] = GbkToUtf8(entry.second);
}

// Returns an object with "checks", "age" and "region", which the callers copy key by key into
// their own. The three keys are present whatever is known; unknown facts are null, so a consumer
// can rely on the keys.
Json ChecksJson(const CardChecks& checks) {
  Json list = Json::array();
  for (const CardCheck& check : checks.checks) {
    list.push_back(
        {{"name", check.name}, {"verdict", VerdictName(check.verdict)}, {"text", check.text}});
  }
  // Stays null when no place code was found, which sets "no region" apart from a region with empty
  // names.
  Json place = nullptr;
  if (!checks.place.code.empty()) {
    place = {{"code", checks.place.code},
             {"name", checks.place.name},
             {"province", checks.place.province},
             {"city", checks.place.city},
             {"county", checks.place.county}};
    // A last year of 0 means that no period is known, and "inUse" is then left out rather than
    // given as years of 0.
    if (checks.place.lastYear != 0) {
      place["inUse"] = {{"from", checks.place.firstYear}, {"to", checks.place.lastYear}};
    }
  }
  // A negative age stands for unknown and becomes null; an age of 0 is a real value and is kept.
  return {{"checks", list},
          {"age", checks.age >= 0 ? Json(checks.age) : Json(nullptr)},
          {"region", place}};
}

Json ReadJson(const ReadOutcome& outcome) {
  Json card = Json::object();
  for (const auto& field : outcome.card) card[field.first] = field.second;
  Json read = {{"result", outcome.result},
               {"outcome", ReadKindName(outcome.kind)},
               {"fields", outcome.fields},
               {"cardType", outcome.cardType},
               {"card", card}};
  // What the card's own facts say of it, on today's date; never a reason to refuse it.
  const Json checks = ChecksJson(CheckCard(outcome.cardType, outcome.card, Today()));
  // The check results are placed beside the read's own keys, not nested under one of their own.
  for (const auto& item : checks.items()) read[item.key()] = item.value();
  // A photo is named only when this read filed one; a record without one says why.
  if (!outcome.headFile.empty()) read["headFile"] = outcome.headFile;
  // This key and the ones tested below appear only when they apply, so a consumer must test for
  // their presence.
  if (!outcome.photoError.empty()) read["photoError"] = outcome.photoError;
  if (outcome.kind == ReadKind::kIcCard) read["icNumber"] = outcome.icNumber;
  if (!outcome.workingFolder.path.empty()) {
    read["workingFolder"] = {{"path", outcome.workingFolder.path},
                             {"problem", outcome.workingFolder.problem},
                             {"remedy", outcome.workingFolder.remedy},
                             {"causeSeen", outcome.workingFolder.found}};
  }
  read["reason"] = outcome.reason;
  read["lastError"] = outcome.lastError;
  return read;
}

// Builds the whole document from a run. The JSON type keeps insertion order, so the order of the
// statements here is the order of the keys in the output.
Json ReadDocument(const ReadRun& run) {
  Json document = {
      {"initialized", run.initialized}, {"port", run.port}, {"simulated", run.simulated}};
  if (run.haveRead) {
    Json read = ReadJson(run.last);
    // The read is held in a named variable because items() only refers to its object; called on a
    // temporary in the loop head, it could be left dangling.
    for (auto& item : read.items()) document[item.key()] = item.value();
  } else {
    // Without a read, the keys that ReadJson sets unconditionally are filled in here by hand. A
    // key added there without a condition needs its counterpart in this branch, or the document's
    // shape would depend on whether a read took place.
    document["result"] = false;
    document["outcome"] = "none";
    document["fields"] = Json::array();
    document["cardType"] = "";
    document["card"] = Json::object();
    const Json checks = ChecksJson(CardChecks());
    for (const auto& item : checks.items()) document[item.key()] = item.value();
    document["reason"] = run.reason;
    document["lastError"] = run.lastError;
  }
  Json events = Json::array();
  for (const RecordedEvent& e : run.events)
    events.push_back({{"event", e.event}, {"data", e.data}});
  document["events"] = events;
  document["messages"] = run.messages.ToJson();
  Json info = Json::object();
  for (const auto& entry : run.info) info[entry.first] = entry.second;
  document["info"] = info;
  document["interrupted"] = run.interrupted;
  document["warnings"] = run.warnings;
  document["attempts"] = run.attempts;
  // A negative number of polls means that there is no count to give; 0 is written.
  if (run.polls >= 0) document["polls"] = run.polls;
  if (!run.libraryProblems.empty()) document["libraryProblems"] = run.libraryProblems;
  if (run.many) document["reads"] = run.reads;
  if (run.trace) document["trace"] = run.traceLines;
  return document;
}

// Goes through the same builder as a real run, so a key added there appears here too.
Json BaseDocument() { return ReadDocument(ReadRun()); }

// Wraps a single outcome in a run of one attempt and hands it to the overload above. The session
// may have no device: the port is then 0, initialized is false and the info stays empty.
Json ReadDocument(const ReaderSession& session, const ReadOutcome& outcome) {
  ReadRun run;
  IHardware* device = session.device();
  run.initialized = device != nullptr && device->isInitialized();
  run.port = device != nullptr ? device->port : 0;
  run.simulated = session.simulated();
  run.haveRead = true;
  run.last = outcome;
  run.attempts = 1;
  // The outcome's messages and events reach the document only through this call, as ReadJson does
  // not write them.
  run.AddRecord(outcome.record, true);
  run.TakeInfo(device);
  return ReadDocument(run);
}

}  // namespace cardlink
