// ReaderWorker: the reader side of the web service. One thread of its own loads the plug-in
// module through the tool's host side (ReaderSession), initialises the reader and runs every
// call on it, one at a time: the module allows one card read per process, and a reader thread
// of its own keeps the HTTP threads from ever calling it.
//
// - Read() hands one read to the reader thread and waits for its document. A second read
//   asked for while one is queued or running is refused as busy at once; it never waits for,
//   nor runs beside, the first. A read that outlasts `readTimeout` is answered as timed out
//   (it finishes on the reader thread and the worker stays busy until then).
// - While at least one subscriber listens, the reader thread watches for cards: it reads
//   every `pollInterval` and publishes "card" with the read document when a card is read for
//   the first time since a read found none, and "removed" when a read finds none again. A
//   read through Read() counts for this as much as a poll does.
// - After a failed read the reader's health check tells a missing card from a lost reader. A
//   lost reader is terminated and initialised again with a back-off (from `backoffMin`,
//   doubling to `backoffMax`); so is a reader whose first initialisation failed. Each change
//   of the reader's state is published as "status" with the status document.
// Subscribers are called on the reader thread and must not block.
#ifndef CARDLINK_SERVE_READER_WORKER_H_
#define CARDLINK_SERVE_READER_WORKER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "session/reader_session.h"

namespace cardlink {

struct WorkerOptions {
  SessionOptions session;
  std::chrono::milliseconds pollInterval{100};
  std::chrono::milliseconds backoffMin{500};
  std::chrono::milliseconds backoffMax{10000};
  std::chrono::milliseconds readTimeout{30000};
  // Called with one line for the log (no personal data).
  std::function<void(const std::string&)> log;
};

struct ReaderStatus {
  bool initialized = false;
  int port = 0;
  std::string deviceId;  // UTF-8
  bool reading = false;  // a read asked through Read() is queued or running
  std::string lastError;
  bool simulated = false;  // the vendor libraries are the simulated reader's stand-ins
};

nlohmann::ordered_json StatusJson(const ReaderStatus& status);

enum class ReadError { kNone, kBusy, kNotInitialized, kTimedOut, kStopped };

struct ReadReply {
  ReadError error = ReadError::kNone;
  // The read document (as `cardlink read --json` has it) plus "photo": {"png", "width",
  // "height"} when the read filed a photo that could be decoded, else null.
  nlohmann::ordered_json document;
};

class ReaderWorker {
 public:
  using Subscriber = std::function<void(const std::string& event, const std::string& data)>;

  explicit ReaderWorker(WorkerOptions options);
  // Stops the reader thread.
  ~ReaderWorker();
  ReaderWorker(const ReaderWorker&) = delete;
  ReaderWorker& operator=(const ReaderWorker&) = delete;

  // Starts the reader thread: it loads the module and initialises the reader once, and returns
  // when both are done. False with the reason in *error when the module cannot be loaded; a
  // reader that does not initialise is retried in the background and shows in Status().
  bool Start(std::string* error);
  // Terminates the reader and ends the thread; pending reads are answered kStopped.
  void Stop();

  ReadReply Read(int type, int readSN);
  ReaderStatus Status() const;

  // Returns an id for Unsubscribe. The first subscriber starts the watch.
  int Subscribe(Subscriber subscriber);
  void Unsubscribe(int id);
  size_t SubscriberCount() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Request {
    int type = 1;
    int readSN = 0;
    bool done = false;
    ReadReply reply;
  };

  void Run();
  void TryInitialize();
  void LoseReader(const std::string& why);
  // Reads on the reader thread: the document, the watch's card state and a lost reader.
  nlohmann::ordered_json ReadOnThread(int type, int readSN);
  void Publish(const std::string& event, const std::string& data);
  void PublishStatus();
  void Log(const std::string& line) const;

  WorkerOptions options_;
  std::unique_ptr<ReaderSession> session_;  // used on the reader thread only
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the reader thread's
  std::condition_variable answered_;  // Read()'s
  bool started_ = false;
  bool stopping_ = false;
  std::shared_ptr<Request> request_;  // queued or running
  ReaderStatus status_;
  std::map<int, Subscriber> subscribers_;
  int nextSubscriber_ = 1;
  bool watchReset_ = false;  // the watch (re)started: report the card lying there

  // The reader thread's own state.
  bool cardPresent_ = false;
  Clock::time_point nextInitialize_;
  std::chrono::milliseconds backoff_{0};
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_READER_WORKER_H_
