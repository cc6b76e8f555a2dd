// EmbeddedReader: the reader behind one handle of the C interface.
//
// It is a host as the tool and the service are: Open() sets up the host for its options (the
// program folder, the run's language, the working folder) and opens a ReaderSession, which
// loads the module and initialises the reader; Read() reads through the session and keeps the
// read's document, the one `cardlink read --json` prints for a single read, and its photo
// until the next read. A reader that did not load or initialise is tried again at each read,
// whose document then says why it is not ready.
//
// Calls are serialised by the reader's own lock. The last error is the handle's: every call
// that the C interface makes on it sets it ("" when it did not fail). One EmbeddedReader at a
// time in a process (ReaderSession holds the host's process-wide seams): the handles' table
// sees to it.
#ifndef CARDLINK_CAPI_EMBEDDED_READER_H_
#define CARDLINK_CAPI_EMBEDDED_READER_H_

#include <memory>
#include <mutex>
#include <string>

#include "capi/cardlink.h"
#include "session/read_document.h"
#include "session/reader_session.h"

namespace cardlink {

struct EmbeddedOptions {
  std::string programFolder;  // empty: DefaultProgramFolder()
  std::string workingFolder;  // empty: the current folder
  std::string deviceDir = "sdt";
  std::string language;  // empty: the locale's choice
};

// The C options in `in` (NULL: every default), by the size rule of cardlink_options.
// CARDLINK_E_OPTIONS with the reason in *error.
cardlink_status TakeOptions(const cardlink_options* in, EmbeddedOptions* out, std::string* error);

// The library's own folder when it holds the module, else the installed program folder.
std::string DefaultProgramFolder();

// The run's language as the locale chooses it, from the default program folder, for the texts
// of the calls that come before the first reader opens. Once per process; an Open afterwards
// sets the run's language anew.
void EnsureTexts();

class EmbeddedReader {
 public:
  explicit EmbeddedReader(unsigned long handle) : handle_(handle) {}
  ~EmbeddedReader();
  EmbeddedReader(const EmbeddedReader&) = delete;
  EmbeddedReader& operator=(const EmbeddedReader&) = delete;

  // CARDLINK_OK, CARDLINK_E_READER (the reader is not ready; the handle stays open), or
  // CARDLINK_E_OPTIONS (nothing was opened). *reason: the reader's state's reason code.
  cardlink_status Open(const EmbeddedOptions& options, cardlink_reason* reason);
  // One read; *document is its document, kept for Document() and Photo().
  cardlink_status Read(int flags, std::string* document, cardlink_reason* reason);
  cardlink_status Document(std::string* document);
  cardlink_status Photo(cardlink_photo_form form, std::string* bytes);
  // Terminates the reader and unloads the module.
  void Close();

  unsigned long handle() const { return handle_; }
  std::string lastError();
  void SetLastError(const std::string& text);

 private:
  // Loads the module and initialises the reader when they are not yet; false when the reader
  // is not ready, with run_ telling why. Under lock_.
  bool MakeReady();
  cardlink_status ReadLocked(int flags, std::string* document, cardlink_reason* reason);

  const unsigned long handle_;
  std::mutex lock_;  // the session and the last read
  SessionOptions sessionOptions_;
  std::unique_ptr<ReaderSession> session_;
  bool loaded_ = false;
  bool initialized_ = false;
  ReadRun notReady_;  // while the reader is not ready: why, for the document of a read
  bool haveRead_ = false;
  std::string document_;   // of the last read
  std::string photoPath_;  // the absolute path of the last read's photo; empty: none filed
  std::mutex errorLock_;
  std::string lastError_;
};

}  // namespace cardlink

#endif  // CARDLINK_CAPI_EMBEDDED_READER_H_
