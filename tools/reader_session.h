// ReaderSession: the cardlink tool standing where a host application stands.
//
// Load() opens the plug-in module cardlink_SDT from the program folder (the folder of the
// running executable) with dlopen; the module's registrar then registers its reader with the
// host's device manager. The session takes the reader that appeared in
// CHardwareMgr::Instance()->hardwareList(), gives it its device directory and drives it only
// through the host interfaces: IHardware for the device side and
// getInterface("ItfCardReaderUID") converted to ItfCardReader2nd for the card-reader side.
//
// While it lives, the session owns the host seams: it answers and records every message box,
// records every trace line and every event 1002 / 1003 that listeners receive. The destructor
// terminates the reader if it is initialised, removes the seams and unloads the module.
// One session per process.
#ifndef CARDLINK_TOOLS_READER_SESSION_H_
#define CARDLINK_TOOLS_READER_SESSION_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/hardware.h"
#include "platform/windows_api.h"

namespace cardlink {

// How the yes/no questions of an initialisation are answered.
enum class Answer { kAsk, kYes, kNo };

struct SessionOptions {
  std::string deviceDir = "sdt";
  std::string configFile;  // empty: the host's default for the device directory
  bool trace = false;      // turn the module's trace on for this run and record its lines
  bool echo = true;        // print messages (and, with trace, trace lines) on stderr
  Answer answer = Answer::kNo;
};

// One message box as the operator saw it; texts in UTF-8.
struct RecordedMessage {
  std::string form;  // "notice", "failure" or "question"
  std::string text;
  unsigned buttons = 0;
  std::string answer;  // "ok", "yes" or "no"
};

// One event as a listener received it; strings in UTF-8.
struct RecordedEvent {
  int event = 0;
  std::vector<std::string> data;
};

// The outcome of one readCard call.
struct ReadOutcome {
  bool result = false;
  std::vector<std::string> fields;  // UTF-8
  std::string headFile;             // getHeadFileName, as the module gives it
  std::string lastError;            // UTF-8; empty after a successful read
  // A record was read but no photo was filed (headFile empty): why, in UTF-8; else empty.
  std::string photoError;
  // The card the read parsed (or refused): "resident", "hkmo-tw-permit", "foreign-2017",
  // "foreign-2023", or the card type character of another card; empty when no card was parsed.
  std::string cardType;
  // The named fields of that card (UTF-8) in its own order, after a successful read.
  std::vector<std::pair<std::string, std::string>> card;
  size_t firstMessage = 0;  // the read's messages: messages()[firstMessage..]
  size_t firstEvent = 0;
};

class ReaderSession {
 public:
  explicit ReaderSession(SessionOptions options);
  ~ReaderSession();
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  // Installs the seams, loads the module and finds its reader. False with error() set.
  bool Load();
  // IHardware::initialize(). On failure lastError() names the reason.
  bool Initialize();
  // readCard through the card-reader interface.
  ReadOutcome Read(int type, bool promptError, int readSN);
  // IHardware::terminate(), when initialised.
  void Terminate();

  IHardware* device() const { return device_; }
  ItfCardReader2nd* reader() const { return reader_; }
  // The module's exported build text (getVer_sdt), or empty when the module lacks it.
  std::string ModuleVersion() const;

  const std::string& error() const { return error_; }
  // After a failed Initialize: why each vendor library that does not load fails, in plain
  // words (tools/load_diagnosis.h); empty when both load.
  const std::vector<std::string>& libraryProblems() const { return libraryProblems_; }
  // The text of the last message shown since message number `firstMessage` (UTF-8), else
  // empty: why an initialisation failed.
  std::string ReasonSince(size_t firstMessage) const;
  const std::vector<RecordedMessage>& messages() const { return messages_; }
  const std::vector<RecordedEvent>& events() const { return events_; }
  const std::vector<std::string>& traceLines() const { return traceLines_; }
  // Forgets the recorded messages, events and trace lines (a long-running host reports each
  // read's records and then drops them). Indices in earlier ReadOutcomes no longer apply.
  void ClearRecords();
  // The device configuration file the reader uses (the user's, not the traced copy).
  const std::string& configFile() const { return configFile_; }

 private:
  int OnMessageBox(int form, const std::string& gbkText, unsigned buttons);
  bool PrepareTraceConfig();

  SessionOptions options_;
  HMODULE module_ = nullptr;
  IHardware* device_ = nullptr;
  ItfCardReader2nd* reader_ = nullptr;
  std::vector<int> listenerIds_;
  std::string error_;
  std::vector<std::string> libraryProblems_;
  std::string configFile_;
  std::string traceConfigDir_;  // temporary folder of the traced configuration copy
  std::vector<RecordedMessage> messages_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> traceLines_;
};

// The folder of the running executable: the program folder.
std::string ProgramFolder();

// The text of message 489, the reason given when a read fails without a notice of its own
// (translated as the module would translate it).
std::string ReadFailedText();

}  // namespace cardlink

#endif  // CARDLINK_TOOLS_READER_SESSION_H_
