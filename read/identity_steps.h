// The identity message read in its steps: find and select the card, read its messages, judge
// the card (the host's parse of them), take the working folder, write the photo message,
// decode the photo and put it at the caller's path. ReadIdentity runs them in that order.
//
// Each step works on what it is handed, never on the reader class: the bound entries and the
// settings of the read (ReadSetup), the read's buffers (CardMessages) and a ReadReport, which
// keeps the last result that the reader's GetLastError tells, shows the failure notices and
// writes the trace. A step that fails has set the last result and shown its notice (or, as the
// find of a card that is not there, deliberately none) and returns false; the read ends there.
#ifndef CARDLINK_READ_IDENTITY_STEPS_H_
#define CARDLINK_READ_IDENTITY_STEPS_H_

#include <string>
#include <vector>

#include "host/person_info.h"
#include "plugin/conventions.h"
#include "plugin/entry_table.h"
#include "read/identity_read.h"
#include "read/working_files.h"

namespace sdt_read {

// What a read takes of its reader: its entries and port, the open-inside mode and the find's
// tries and pause (a pause of 0 or less is none).
struct ReadSetup {
  const SdtEntryTable* entries;
  int port;
  int openinif;
  int tryFindCardCount;
  int tryFindCardDelay;
};

// Where a read's results go: the reader's last result, the operator's failure notices and,
// when `debug` is nonzero, the trace.
class ReadReport {
 public:
  ReadReport(int* lastResult, int debug) : lastResult_(lastResult), debug_(debug) {}

  // Sets the last result to `code` and shows `notice` (the code's text when none is given).
  void Fail(int code);
  void Fail(int code, const std::string& notice);
  // Sets the last result only.
  void SetResult(int code) { *lastResult_ = code; }

  bool debug() const { return debug_ != 0; }
  template <typename... Args>
  void Trace(const char* format, Args... args) const {
    sdt_conventions::Trace(debug_, format, args...);
  }
  // A vendor result with its text and success flag; the text is looked up only when tracing.
  void TraceResult(const char* format, int result) const;

 private:
  int* lastResult_;
  int debug_;
};

// The messages of one read, as the vendor's library wrote them; each length is within its
// buffer once ReadMessages returns.
struct CardMessages {
  unsigned char text[kSdtTextBufferSize];
  unsigned int textLength;
  unsigned char photo[kSdtPhotoBufferSize];
  unsigned int photoLength;
  unsigned char additional[kSdtAdditionalSize];
  unsigned int additionalLength;
};

// Finds the card and selects it, up to the setup's tries, each after the pause; a security
// module that wants a reset gets one. A find result of 144 on the last try counts as selected.
// "No card" fails without a notice.
bool FindAndSelect(const ReadSetup& setup, ReadReport* report);

// Reads the text and photo messages (a failure ends the read) and the additional message (a
// card without one fails that call; the read goes on).
bool ReadMessages(const ReadSetup& setup, CardMessages* messages, ReadReport* report);

// Has the host parse the messages into `record` and judges the card by its own text message,
// kept in `card`: a 2023 foreign permanent resident card, a kind whose layout is not known and
// a record that does not hold this card are refused.
bool JudgeCard(const CardMessages& messages, PERSONINFOA* record, CardMessage* card,
               ReadReport* report);

// Takes the working folder, held from here until the caller has filed the photo.
bool TakeWorkingFolder(WorkingFolderLock* workingFolder, ReadReport* report);

// Writes the photo message afresh to its working file, after the working files of an earlier
// read are gone; on failure the folder is released before the notice.
bool WritePhotoMessage(const CardMessages& messages, WorkingFolderLock* workingFolder,
                       ReadReport* report);

// Decodes the photo message and puts the bitmap at `photoPath`, readable by its owner only;
// `photo` receives the digest of the bitmap when it is there afterwards. False when the
// decoder failed (its result is the last result).
bool DecodePhoto(const ReadSetup& setup, const char* photoPath, PhotoDigest* photo,
                 ReadReport* report);

// The working file under which readCard has the photo decoded before it files it.
constexpr char kPhotoWorkingFile[] = "photo.bmp";

// A read's 13 strings, each at its place (card_kinds::ReadString): the host's converted record's
// fields as its fields hold them, a blank Chinese name replaced by the name the card's kind
// names instead, the fields that the record has no place for from the card's text message, and
// the serial number empty.
std::vector<std::string> RecordStrings(const PERSONINFOA& record, const CardMessage& card);

// Files the photo that `read` put at kPhotoWorkingFile under img\P<number>.bmp: only a number
// of its card type's form names a file, and the photo counts as filed when it is there
// afterwards. `headFile` receives the file's name, or empty when none was filed; no unfiled
// photo stays behind.
bool FilePhoto(const IdentityRead& read, const std::string& number, std::string* headFile);

// The steps in order: 0 when the photo was decoded, -1 when a step failed. `read` receives the
// card's own facts and the digest of the photo put at `photoPath`.
long ReadIdentity(const ReadSetup& setup, PERSONINFOA* record, const char* photoPath,
                  WorkingFolderLock* workingFolder, IdentityRead* read, ReadReport* report);

}  // namespace sdt_read

#endif  // CARDLINK_READ_IDENTITY_STEPS_H_
