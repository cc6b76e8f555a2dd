// The outcome of a read, decided in one place.
//
// JudgeRead takes what is known of one read, or of the step at which a run stopped before it
// read (the module did not load, the reader was not initialised, a signal came first), and
// gives the verdict: the kind of outcome, a reason code, the exit code of a run that ends with
// it, the reason in words (in the run's language, session/texts.h), and whether the photo name
// the module gives is this read's. It makes no calls and reads no files: the session gathers
// the facts, the function owns the rules.
//
// Reason codes are stable and the same in every language (Reason, named by ReasonName):
//   "ok"                    a card was read and its photo filed
//   "photo-not-filed"       a card was read, but its photo was not filed
//   "serial-missing"        the card was read, but the required serial number was not
//   "ic-card"               no identity card, but an IC card's number was read
//   "no-card"               no card on the reader
//   "card-type-unsupported" the reader does not support the card type asked for, or the module
//                           does not read the card's type
//   "read-failed"           the reader library failed the read, or answered with a result the
//                           module does not accept, or the card's messages could not be parsed
//   "photo-decode-failed"   the card was read, but the photo decoder could not decode its photo
//   "working-folder"        the photo's working file or folder could not be had for the read
//   "module-not-loaded"     the plug-in module did not load
//   "library-not-loaded"    a vendor library did not load
//   "reader-not-found"      no port with a reader, or the reader gave no device identifier
//                           (also to the health check of `cardlink check`)
//   "interrupted"           a signal came before the first read
//   "usage-error"           the command line asked for something that cannot be done
#ifndef CARDLINK_SESSION_READ_OUTCOME_H_
#define CARDLINK_SESSION_READ_OUTCOME_H_

#include <string>

#include "session/working_folder.h"

namespace cardlink {

// The reasons above, in their order; code compares these, documents carry their names.
enum class Reason {
  kOk,
  kPhotoNotFiled,
  kSerialMissing,
  kIcCard,
  kNoCard,
  kCardTypeUnsupported,
  kReadFailed,
  kPhotoDecodeFailed,
  kWorkingFolder,
  kModuleNotLoaded,
  kLibraryNotLoaded,
  kReaderNotFound,
  kInterrupted,
  kUsageError,
};
const char* ReasonName(Reason reason);  // "ok", "photo-not-filed", ...

// The outcome of one readCard call.
enum class ReadKind {
  kCard,           // an identity card was read
  kSerialMissing,  // the card was read, but the required serial number was not
  kIcCard,         // no identity card, but an IC card's number (event 1003)
  kFailed,         // nothing was read
};
const char* ReadKindName(ReadKind kind);  // "card", "serial-missing", "ic-card", "failed"

// How far a run got.
enum class ReadStage {
  kModuleNotLoaded,  // the plug-in module did not load, or registered no reader
  kNotInitialized,   // the reader was not initialised
  kInterrupted,      // a signal came before the first read
  kUsageError,       // the command line was refused: nothing was loaded
  kCheckFailed,      // the reader was initialised, but did not answer the health check
  kCheckAnswered,    // the reader answered the health check
  kRead,             // readCard was called
};

// The operator texts of the module a verdict tells apart, by their message numbers.
enum ModuleNotice {
  kNoticeUnknown = 0,
  kNoticeLibrariesNotLoaded = 87,
  kNoticeSucceeded = 975,
  kNoticeCardFound = 977,
  kNoticePhotoMessageNotSaved = 998,
  kNoticeMessagesNotParsed = 1014,
  kNoticeWorkingFolderBusy = 1015,
  kNoticePhotoNotFiled = 1016,
  kNoticeForeign2023Refused = 1017,
  kNoticeCardTypeRefused = 1018,
};

struct ReadFacts {
  ReadStage stage = ReadStage::kRead;
  // kNotInitialized: the module said that a vendor library did not load (87), or the
  // diagnosis found one that does not load. kCheckAnswered: the diagnosis found a library that
  // lacks an entry (a decoder without GetBmp), so that reads still fail.
  bool libraryNotLoaded = false;
  // kInterrupted: the signal's number.
  int signal = 0;

  // kRead.
  bool result = false;  // readCard's own result
  int type = 1;
  bool typeSupported = true;
  std::string typeUnsupportedText;  // the module's text 419, as this run shows it
  int openinif = 0;
  int port = 0;
  bool recordRead = false;  // readCard gave the card's strings
  bool icCardRead = false;  // event 1003 carried an IC card's number
  std::string icNumber;
  std::string failureNotice;  // the text of the read's last failure notice; empty: none
  ModuleNotice failureNumber = kNoticeUnknown;  // which of the module's texts it is
  bool cardParsed = false;  // the host's parser accepted this read's card messages
  // With cardParsed and a failed read: what keeps the decoder from decoding (a WltRS.dll
  // without GetBmp, from the library diagnosis), or empty.
  std::string decoderProblem;
  std::string headFileName;  // getHeadFileName after the read (UTF-8)
};

struct ReadVerdict {
  ReadKind kind = ReadKind::kFailed;
  Reason code = Reason::kReadFailed;
  std::string reason;  // ReasonName(code)
  int exitCode = 1;
  // Why the read failed, in words (UTF-8); empty after a good read and before a read.
  std::string lastError;
  // The reason itself says that the card was read (its photo could not be decoded): it is
  // shown as it stands, not after "no identity card was read".
  bool reasonSaysCardRead = false;
  // The module's photo name is this read's: it read the card and filed the photo.
  bool headFileIsThisRead = false;
  // The card was read but no photo was filed: why, in words; else empty.
  std::string photoError;
  // The working folder may explain the failure: the step that could not use it. The session
  // then looks at the folder (session/working_folder.h) and adds what it saw.
  bool folderMayExplain = false;
  FolderStep folderStep = FolderStep::kLock;
  // What the folder showed: which file or folder, what is wrong, what to do; empty: nothing.
  FolderProblem workingFolder;
};

ReadVerdict JudgeRead(const ReadFacts& facts);

// What the exit code of a run of reads (--repeat N, --watch) follows from: the reads it showed.
// A watch shows each placement once; the other runs show every read.
struct RunTally {
  bool watch = false;
  int cards = 0;         // identity cards read among the reads shown
  bool unfiled = false;  // one of those cards had its photo not filed
  int worstExit = 0;     // the worst exit code of the reads shown (see RunExitCode)

  // Counts a read that the run showed, with its verdict's kind and exit code.
  void Shown(ReadKind kind, int exitCode, bool photoNotFiled);
};

// The exit code of a run that made at least one read. The worst of the reads shown decides: a
// failed read, else the first of a photo not filed or an IC card read instead of an identity
// card. A watch that saw identity cards ends with 0, or 4 when one of their photos was not
// filed, whatever else it polled; one that saw none ends with its worst read's code, and 1
// when that says nothing went wrong.
int RunExitCode(const RunTally& tally);

// Adds what the working folder showed to a verdict whose failure it may explain: the problem,
// said after the reason (for a decoder that could not write its bitmap, in place of "could
// not decode"). Nothing when the folder showed nothing.
void ExplainByWorkingFolder(const FolderProblem& problem, ReadVerdict* verdict);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_READ_OUTCOME_H_
