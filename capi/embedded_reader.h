// EmbeddedReader: the reader behind one handle of the C interface.
//
// It is a host as the tool and the service are: Open() sets up the host for its options (the
// program folder, the run's language, the working folder) and opens a ReaderSession, which
// loads the module and initialises the reader; Read() reads through the session and keeps the
// read's document, the one `cardlink read --json` prints for a single read, and its photo
// until the next read. A reader that did not load or initialise is tried again at each read,
// whose document then says why it is not ready.
//
// StartWatch() runs the watch on a thread of its own: each poll takes the reader's lock, probes
// or reads as the tool's and the service's watch do (session/watch_poll.h) and hands what it
// saw to their card watch (session/card_watch.h);
// the events it tells are called back after the lock is let go, so that a callback may read.
// StopWatch() returns once the thread has ended.
//
// Calls are serialised by the reader's own lock. The last error is the handle's: every call
// that the C interface makes on it sets it ("" when it did not fail). One EmbeddedReader at a
// time in a process (ReaderSession holds the host's process-wide seams): the handles' table
// sees to it.
#ifndef CARDLINK_CAPI_EMBEDDED_READER_H_
#define CARDLINK_CAPI_EMBEDDED_READER_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capi/cardlink.h"
#include "session/card_watch.h"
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
  cardlink_status Photo(int form, std::string* bytes);
  // CARDLINK_E_BUSY when a watch runs already.
  cardlink_status StartWatch(unsigned intervalMs, int flags, cardlink_watch_callback callback,
                             void* user);
  // CARDLINK_E_IN_CALLBACK on the watch's own thread; else CARDLINK_OK once no callback runs.
  cardlink_status StopWatch();
  // Stops the watch, terminates the reader and unloads the module; CARDLINK_E_IN_CALLBACK on
  // the watch's thread.
  cardlink_status Close();

  unsigned long handle() const { return handle_; }
  std::string lastError();
  void SetLastError(const std::string& text);

 private:
  // Loads the module and initialises the reader when they are not yet; false when the reader
  // is not ready, with run_ telling why. Under lock_.
  bool MakeReady();
  // Reads and keeps the read as the handle's last; under lock_.
  ReadOutcome ReadAndKeep(int flags);
  void Keep(const ReadOutcome& outcome, int flags);

  // One event of the watch to call back, with what its call hands out.
  struct Told {
    cardlink_watch_kind kind;
    unsigned long placement;
    cardlink_reason reason;
    std::string document;
    bool withDocument;
    std::string error;
  };
  void Watch(unsigned intervalMs, int flags, cardlink_watch_callback callback, void* user);
  // One poll of the watch (the steps the card watch asks for at once); under lock_.
  void Poll(CardWatch* watch, int flags, std::vector<Told>* told);
  // Adds the event `verdict` tells, if any: with the document of the read it came from, and
  // `error`, why a card was refused or the reader lost.
  void Tell(const WatchVerdict& verdict, const ReadOutcome* outcome, const std::string& error,
            std::vector<Told>* told);

  const unsigned long handle_;
  std::mutex lock_;  // the session and the last read
  SessionOptions sessionOptions_;
  std::unique_ptr<ReaderSession> session_;
  bool loaded_ = false;
  bool initialized_ = false;
  ReadRun notReady_;  // while the reader is not ready: why, for the document of a read
  Reason notReadyCode_ = Reason::kOk;
  bool haveRead_ = false;
  std::string document_;   // of the last read
  std::string photoPath_;  // the absolute path of the last read's photo; empty: none filed
  std::mutex errorLock_;
  std::string lastError_;

  // The watch. The thread's id tells a call from a callback.
  std::mutex watchLock_;
  std::condition_variable wake_;
  bool stopWatch_ = false;
  std::thread watchThread_;
  std::thread::id watchThreadId_;
  // The back-off of a lost reader's initialisation (under lock_).
  std::chrono::steady_clock::time_point nextInitialize_;
  std::chrono::milliseconds backoff_{0};
};

}  // namespace cardlink

#endif  // CARDLINK_CAPI_EMBEDDED_READER_H_
