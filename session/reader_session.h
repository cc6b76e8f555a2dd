// ReaderSession: the cardlink tool standing where a host application stands.
//
// Load() opens the plug-in module cardlink_SDT from the program folder (the folder of the
// running executable) with the system's loader (dlopen, LoadLibraryA); the module's registrar then
// registers its reader with the host's device manager. The session takes the reader that appeared
// in CHardwareMgr::Instance()->hardwareList(), gives it its device directory and drives it only
// through the host interfaces: IHardware for the device side and
// getInterface("ItfCardReaderUID") converted to ItfCardReader2nd for the card-reader side, and
// getInterface("ItfCardPresence") for the quick look at the card when the reader offers it.
//
// While it lives, the session owns the host seams: it answers every message box and records
// the message boxes, trace lines (only when tracing) and events 1002 / 1003 of the current
// operation. Each operation (Initialize, Read) hands its own record over and the session
// keeps nothing of it, so that a watch of any length keeps its memory flat. The destructor
// terminates the reader if it is initialised, removes the seams and unloads the module.
// One session per process.
#ifndef CARDLINK_SESSION_READER_SESSION_H_
#define CARDLINK_SESSION_READER_SESSION_H_

#include <string>
#include <utility>
#include <vector>

#include "host/card_presence.h"
#include "host/hardware.h"
#include "platform/windows_api.h"
#include "session/notices.h"
#include "session/read_outcome.h"
#include "session/status.h"

namespace cardlink {

// How the yes/no questions of an initialisation are answered.
//   kAsk: on the terminal. Only where the answer matters: it steers whether a later
//         initialisation in the same process shows its notice again.
//   kYes, kNo: without asking (--answer, or a one-shot command, which initialises once).
enum class Answer { kAsk, kYes, kNo };

struct SessionOptions {
  std::string deviceDir = "sdt";
  std::string configFile;  // empty: the host's default for the device directory
  bool trace = false;      // turn the module's trace on for this run and record its lines
  bool echo = true;        // print messages (and, with trace, trace lines) on stderr
  Answer answer = Answer::kNo;
  // The executable the module is told it runs in (GetModuleFileNameA with no module handle),
  // beside which it looks for the vendor libraries; empty: the process's own. A host that is a
  // library inside another program names a file of its program folder
  // (platform/executable.h).
  std::string executablePath;
};

// One event as a listener received it; strings in UTF-8.
struct RecordedEvent {
  int event = 0;
  std::vector<std::string> data;
};

// What one operation of the reader showed and sent.
struct OperationRecord {
  std::vector<RecordedMessage> messages;  // in order
  std::vector<RecordedEvent> events;
  std::vector<std::string> trace;  // UTF-8; only when tracing
};

struct ReadOutcome {
  bool result = false;  // readCard's own result
  ReadKind kind = ReadKind::kFailed;
  Reason code = Reason::kReadFailed;  // the reason (session/read_outcome.h)
  std::string reason;                 // its name, ReasonName(code)
  int exitCode = 1;                   // of a run that ends with this read
  std::vector<std::string> fields;    // UTF-8
  // The card the read parsed (or refused): "resident", "hkmo-tw-permit", "foreign-2017",
  // "foreign-2023", or the card type character of another card; empty when no card was parsed.
  std::string cardType;
  // The named fields of that card (UTF-8) in its own order, after a successful read.
  std::vector<std::pair<std::string, std::string>> card;
  std::string headFile;  // getHeadFileName: the photo this read filed, or empty when not its own
  // A record was read but no photo was filed (headFile empty): why, in UTF-8; else empty.
  std::string photoError;
  std::string icNumber;             // with kIcCard: the number event 1003 carried
  std::string lastError;            // UTF-8; empty after a successful read
  bool reasonSaysCardRead = false;  // lastError says that the card was read (read_outcome.h)
  // A read that the working folder failed: which file or folder, what is wrong, what to do.
  FolderProblem workingFolder;
  OperationRecord record;
};

// What the reader's quick look found (host/card_presence.h): `result` 1 a card (its select
// information in `chip`), 0 none, -1 cannot tell (or the reader offers no quick look); `code`
// the reader library's last result.
struct CardProbe {
  int result = -1;
  int code = 0;
  unsigned char chip[8] = {0};
};

// What readCard is asked for.
struct ReadRequest {
  int type = 1;
  bool promptError = false;
  int readSN = 0;
};

class ReaderSession {
 public:
  explicit ReaderSession(SessionOptions options);
  ~ReaderSession();
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  // Installs the seams, loads the module and finds its reader; with trace, prepares the traced
  // copy of the configuration. A failure, its message the operator's words:
  //   kNotFound         the module is not in the program folder, or the system does not load
  //                     it, or it registered no card reader
  //   kInvalidArgument  trace: the configuration is no regular file of a sane size
  //   kIoError          trace: the temporary folder or its copy cannot be made
  Status Load();
  // IHardware::initialize(). A failure, its message the reason (the module's last notice):
  //   kNotFound  a vendor library did not load
  //   kNotReady  the reader is not there: no port with a reader, no device identifier
  // The messages of the initialisation are in initialization() afterwards.
  Status Initialize();
  // readCard through the card-reader interface, with the reason of a failure worked out from
  // what the reader showed and did.
  ReadOutcome Read(const ReadRequest& request);
  ReadOutcome Read(int type, bool promptError, int readSN) {
    return Read(ReadRequest{type, promptError, readSN});
  }
  // The reader's quick look at its card, without reading it (ItfCardPresence): no message,
  // event or file; a reader that does not offer it gives result -1.
  CardProbe Probe();
  bool CanProbe() const { return presence_ != nullptr; }
  // IHardware::terminate(), when initialised.
  void Terminate();

  IHardware* device() const { return device_; }
  ItfCardReader2nd* reader() const { return reader_; }
  // The module's exported build text (getVer_sdt), or empty when the module lacks it.
  std::string ModuleVersion() const;

  // After a failed Initialize: why each vendor library that does not load fails, in plain
  // words (session/load_diagnosis.h); empty when both load.
  const std::vector<std::string>& libraryProblems() const { return libraryProblems_; }
  // After Initialize: the vendor libraries the module binds that are the simulated reader's
  // stand-ins (session/load_diagnosis.h); empty for the vendor's own.
  const std::vector<std::string>& simulatedLibraries() const { return simulatedLibraries_; }
  bool simulated() const { return !simulatedLibraries_.empty(); }
  const OperationRecord& initialization() const { return initialization_; }
  // Forgets the initialisation's record; a read's record is its outcome's and is never kept.
  void ClearRecords() { initialization_ = OperationRecord(); }
  // The device configuration file the reader uses (the user's, not the traced copy).
  const std::string& configFile() const { return configFile_; }
  // The card types the reader supports (getSupportedCardType), after Load().
  bool SupportsCardType(int type) const;
  // Messages on stderr: the pending run is printed by the session after each operation.
  NoticeEcho& echo() { return echo_; }

 private:
  int OnMessageBox(int form, const std::string& gbkText, unsigned buttons);
  Status PrepareTraceConfig();
  OperationRecord TakeRecord();

  SessionOptions options_;
  HMODULE module_ = nullptr;
  IHardware* device_ = nullptr;
  ItfCardReader2nd* reader_ = nullptr;
  ItfCardPresence* presence_ = nullptr;
  std::vector<int> listenerIds_;
  std::string initializationNotice_;  // the last notice that an initialisation showed
  std::vector<std::string> libraryProblems_;
  std::vector<std::string> simulatedLibraries_;
  std::string configFile_;
  std::string traceConfigDir_;  // temporary folder of the traced configuration copy
  OperationRecord current_;
  OperationRecord initialization_;
  NoticeEcho echo_;
};

// The program folder: the host's (HostSettings::ProgramFolder), by default the folder of the
// running executable.
std::string ProgramFolder();

// An operator text of the module as the module shows it: message `number` translated by the
// host's rule, else its default text (device/module_texts); in UTF-8. Empty for a number that
// is no text of the module's.
std::string ModuleText(int number);

// Which of the module's texts `text` is (a notice may carry a detail in brackets after it), in
// this run's language; kNoticeUnknown when none of those a verdict tells apart.
ModuleNotice IdentifyModuleNotice(const std::string& text);

// The verdict on a failed Initialize(), by its code: a vendor library that did not load
// (kNotFound), or no reader found.
ReadVerdict InitializationVerdict(const Status& initialized);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_READER_SESSION_H_
