// ReaderWorker: the reader side of the web service. One thread of its own loads the plug-in
// module through the tool's host side (ReaderSession), initialises the reader and runs every
// call on it, one at a time: the module allows one card read per process, and a reader thread
// of its own keeps the HTTP threads from ever calling it.
//
// - Read() hands one read to the reader thread and waits for its document. A second read
//   asked for while one is queued or running is refused as busy at once; it never waits for,
//   nor runs beside, the first. A read that outlasts `readTimeout` is answered as timed out
//   (it finishes on the reader thread and the worker stays busy until then).
// - While at least one subscriber listens, the reader thread watches for cards with the card
//   watch (session/card_watch.h) every `pollInterval`: a card that lies still is only probed
//   (find and select), never read or filed again; a card placed or swapped in is read once.
//   It publishes
//     "card"     with the read document, when a card is read that is not the one announced
//                last (no card before, or another one: any field of the record or of its kind,
//                the photo, the serial number differs), so that a swap between two polls is a
//                new card;
//     "refused"  when a card lies on the reader but cannot be read (its type is not taken, or
//                the read fails again when tried once more), with the reason;
//     "removed"  when the card announced is gone (a probe that finds none, made sure by a read),
//                or went with a lost reader.
//   Each carries "placement", the watch's number of the card's placement, as the status does:
//   a listener that reconnects sees the same number for the same card, a swap a new one. A
//   card that stays is not announced again. A read through Read() of the identity card without
//   its serial number counts for this as much as a poll does.
// - Each new subscriber is told the state at once, before anything else: "status" (which
//   carries the card state, see CardState), then the "card" or "refused" event of the card
//   that lies on the reader, if one does. The first subscriber starts the watch, whose first
//   look tells every subscriber what lies there.
// - A poll or a read that fails asks the reader's health check; a reader that does not answer
//   is lost: said once (the log, "status" with the reason), terminated and initialised again
//   with a back-off (from `backoffMin`, doubling to `backoffMax`), on whichever port it
//   answers; so is a reader whose first initialisation failed. Each change of the reader's
//   state is published as "status" with the status document.
// Each event carries a number, one higher than the last one published.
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

#include "session/card_watch.h"
#include "session/reader_session.h"
#include "session/status.h"

namespace cardlink {

struct WorkerOptions {
  SessionOptions session;
  std::chrono::milliseconds pollInterval{100};
  std::chrono::milliseconds backoffMin{500};
  std::chrono::milliseconds backoffMax{10000};
  std::chrono::milliseconds readTimeout{30000};
  // Called with one line for the log (no personal data).
  std::function<void(const std::string&)> log;
  // Called on the reader thread after each read, once its document is made (the photo is in
  // it): the read's files may go.
  std::function<void()> afterRead;
};

// What the watch knows of the card on the reader: "unknown" (no watch, or its first read is
// still to come), "none", "present" (a card was read), "refused" (a card that cannot be read).
enum class CardState { kUnknown, kNone, kPresent, kRefused };
const char* CardStateName(CardState state);

struct ReaderStatus {
  bool initialized = false;
  int port = 0;
  std::string deviceId;  // UTF-8
  bool reading = false;  // a read asked through Read() is queued or running
  std::string lastError;
  std::string reason;  // the code of lastError's reason, "" without one
  CardState card = CardState::kUnknown;
  unsigned long long placement = 0;  // the watch's number of the card that lies there, or 0
  bool simulated = false;            // the vendor libraries are the simulated reader's stand-ins
};

nlohmann::ordered_json StatusJson(const ReaderStatus& status);

struct ReadReply {
  // Ok, or why there is no document: kInUse (another read is queued or running), kNotReady
  // (the reader is not initialised; the message is the status' lastError), kTimedOut (the read
  // outlasted readTimeout), kStopped (the worker is stopping or was not started). The code says
  // it all; who answers words it.
  cardlink::Status status;
  // With kNotReady: the code of the reason the reader is not initialised (the status' reason),
  // taken with the status, so that the answer tells the same moment as its words.
  std::string reason;
  // The read document (as `cardlink read --json` has it) plus "photo": {"png", "width",
  // "height"} when the read filed a photo that could be decoded, else null.
  nlohmann::ordered_json document;
};

class ReaderWorker {
 public:
  using Subscriber =
      std::function<void(unsigned long long id, const std::string& event, const std::string& data)>;

  explicit ReaderWorker(WorkerOptions options);
  // Stops the reader thread.
  ~ReaderWorker();
  ReaderWorker(const ReaderWorker&) = delete;
  ReaderWorker& operator=(const ReaderWorker&) = delete;

  // Starts the reader thread: it loads the module and initialises the reader once, and returns
  // when both are done. Fails with the host side's words when the module cannot be loaded; a
  // reader that does not initialise is retried in the background and shows in Status().
  cardlink::Status Start();
  // Terminates the reader and ends the thread; pending reads are answered kStopped.
  void Stop();

  ReadReply Read(int type, int readSN);
  ReaderStatus Status() const;

  // Returns an id for Unsubscribe. The subscriber is told the state before this returns. The
  // first subscriber starts the watch.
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
  void LoseReader(const std::string& why, const WatchVerdict& verdict);
  // A read asked through Read(): its document; the watch is told of it.
  nlohmann::ordered_json ReadOnThread(int type, int readSN);
  // One poll of the watch: a probe, and the reads it asks for.
  void WatchPoll();
  // The read document with "photo" and "reason", as Read() answers and "card" carries.
  nlohmann::ordered_json ServiceDocument(const ReadOutcome& outcome) const;
  // Keeps a read's error in the status and drops its record.
  void NoteRead(const ReadOutcome& outcome);
  // Publishes what the watch's verdict tells; `document`: the read's, when already made.
  void Tell(const WatchVerdict& verdict, const ReadOutcome& outcome,
            const nlohmann::ordered_json* document);
  void Announce(CardState state, unsigned long long placement, const char* event,
                const std::string& data);
  void SetCard(CardState state, unsigned long long placement);
  void Publish(const std::string& event, const std::string& data);
  // Under mutex_.
  void PublishLocked(const std::string& event, const std::string& data);
  void PublishStatus();
  // Under mutex_: the answer to a read while the reader is not initialised, its words and
  // reason as the status holds them now.
  void NotReadyLocked(ReadReply* reply) const;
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
  unsigned long long nextEvent_ = 1;
  std::string announcedEvent_;  // "card" or "refused": the last one published, for newcomers
  std::string announcedData_;

  // The reader thread's own state.
  std::unique_ptr<CardWatch> watch_;  // made at the first initialisation
  bool pollNow_ = false;  // a read through Read() left its poll unfinished: go on at once
  Clock::time_point nextInitialize_;
  std::chrono::milliseconds backoff_{0};
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_READER_WORKER_H_
