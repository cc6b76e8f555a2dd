// The reader thread of the web service.
#include "serve/reader_worker.h"

#include <algorithm>

#include "host/host_settings.h"
#include "serve/photo.h"
#include "session/card_watch.h"
#include "session/read_document.h"
#include "session/read_outcome.h"
#include "session/texts.h"
#include "session/watch_poll.h"

namespace cardlink {

using json = nlohmann::ordered_json;

namespace {

// Text that is not valid UTF-8 gets replacement characters, where the library's default handler
// would throw. The indent of -1 keeps the document on one line.
std::string Dump(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

cardlink::Status Stopped() {
  return cardlink::Status::Error(StatusCode::kStopped, "the worker is stopping or not started");
}

}  // namespace

const char* CardStateName(CardState state) {
  switch (state) {
    case CardState::kNone:
      return "none";
    case CardState::kPresent:
      return "present";
    case CardState::kRefused:
      return "refused";
    case CardState::kUnknown:
      break;
  }
  return "unknown";
}

json StatusJson(const ReaderStatus& status) {
  return {{"initialized", status.initialized},  {"port", status.port},
          {"deviceId", status.deviceId},        {"reading", status.reading},
          {"lastError", status.lastError},      {"reason", status.reason},
          {"card", CardStateName(status.card)}, {"placement", status.placement},
          {"simulated", status.simulated}};
}

ReaderWorker::ReaderWorker(WorkerOptions options) : options_(std::move(options)) {}

ReaderWorker::~ReaderWorker() { Stop(); }

void ReaderWorker::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

// Returns only after the module is loaded and a first initialisation has been tried on the worker
// thread, where the session is made, used and destroyed. Only a failed load is returned: a reader
// that does not initialise still gives Ok, and Run tries it again.
cardlink::Status ReaderWorker::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (started_) return cardlink::Status::Ok();
  bool answered = false;
  cardlink::Status loading;
  thread_ = std::thread([this, &answered, &loading] {
    session_ = std::make_unique<ReaderSession>(options_.session);
    const cardlink::Status loaded = session_->Load();
    if (loaded.ok()) TryInitialize();
    {
      // The lambda refers to locals of Start, so both are written under the mutex that the waiting
      // Start needs to go on, and are not touched afterwards.
      std::lock_guard<std::mutex> guard(mutex_);
      answered = true;
      loading = loaded;
    }
    answered_.notify_all();
    if (loaded.ok()) Run();
    session_.reset();  // terminates the reader and unloads the module
  });
  answered_.wait(lock, [&] { return answered; });
  started_ = true;
  if (!loading.ok()) {
    lock.unlock();
    thread_.join();
  }
  return loading;
}

// The thread looks at stopping_ between its steps, so a read under way is waited out. Call it from
// another thread, since it joins the worker.
void ReaderWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Run leaves its loop without answering a request still queued; it is answered here, or its
  // caller would wait out the whole timeout.
  if (request_ && !request_->done) {
    request_->reply.status = Stopped();
    request_->done = true;
  }
  answered_.notify_all();
}

// Blocks the caller until the worker thread has filled the reply. There is one request at a time:
// a second caller gets kInUse at once instead of queuing.
ReadReply ReaderWorker::Read(int type, int readSN) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReadReply reply;
  if (stopping_ || !started_) {
    reply.status = Stopped();
    return reply;
  }
  if (request_) {
    reply.status = cardlink::Status::Error(StatusCode::kInUse, "a read is queued or running");
    return reply;
  }
  if (!status_.initialized) {
    NotReadyLocked(&reply);
    return reply;
  }
  // Shared, since a caller that times out leaves while the thread may still write the reply.
  // request_ stays set until that read ends, so later callers get kInUse till then.
  auto request = std::make_shared<Request>();
  request->type = type;
  request->readSN = readSN;
  request_ = request;
  status_.reading = true;
  wake_.notify_all();
  if (!answered_.wait_for(lock, options_.readTimeout, [&] { return request->done; })) {
    reply.status = cardlink::Status::Error(
        StatusCode::kTimedOut,
        "no document after " + std::to_string(options_.readTimeout.count()) + " ms");
    return reply;
  }
  return request->reply;
}

void ReaderWorker::NotReadyLocked(ReadReply* reply) const {
  reply->status = cardlink::Status::Error(StatusCode::kNotReady, status_.lastError);
  reply->reason = status_.reason;
}

ReaderStatus ReaderWorker::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

int ReaderWorker::Subscribe(Subscriber subscriber) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (subscribers_.empty()) {
    // What a watch knew is stale once nobody watched: the first read tells everyone afresh.
    watchReset_ = true;
    status_.card = CardState::kUnknown;
    status_.placement = 0;
    announcedEvent_.clear();
    announcedData_.clear();
  }
  int id = nextSubscriber_++;
  // The subscriber is called before it is registered, both under the mutex, so no event is missed
  // between the status it gets first and those that follow.
  subscriber(nextEvent_++, "status", Dump(StatusJson(status_)));
  // A card announced earlier is repeated for a subscriber that joins late, under a new event id.
  // For the first subscriber there is nothing to repeat: the block above cleared it.
  if (!announcedEvent_.empty()) subscriber(nextEvent_++, announcedEvent_, announcedData_);
  subscribers_[id] = std::move(subscriber);
  wake_.notify_all();
  return id;
}

void ReaderWorker::Unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.erase(id);
}

size_t ReaderWorker::SubscriberCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_.size();
}

void ReaderWorker::Publish(const std::string& event, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  PublishLocked(event, data);
}

// The mutex must be held. Subscribers run under it, so one that calls Status, Read or Unsubscribe
// from here would lock it a second time, and a slow one holds up the worker and its callers.
void ReaderWorker::PublishLocked(const std::string& event, const std::string& data) {
  unsigned long long id = nextEvent_++;
  for (auto& subscriber : subscribers_) subscriber.second(id, event, data);
}

void ReaderWorker::PublishStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  PublishLocked("status", Dump(StatusJson(status_)));
}

void ReaderWorker::SetCard(CardState state, unsigned long long placement) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.card = state;
  status_.placement = placement;
  if (state == CardState::kNone || state == CardState::kUnknown) {
    announcedEvent_.clear();
    announcedData_.clear();
  }
}

void ReaderWorker::TryInitialize() {
  const cardlink::Status initialized = session_->Initialize();
  const bool ok = initialized.ok();
  std::string deviceId = ok ? GbkToUtf8(session_->device()->getDeviceUniqueID(false)) : "";
  const std::string reason = ok ? std::string() : InitializationVerdict(initialized).reason;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.initialized = ok;
    status_.port = ok ? session_->device()->port : 0;
    status_.deviceId = deviceId;
    status_.lastError = initialized.message();
    status_.reason = reason;
    status_.card = CardState::kUnknown;
    status_.placement = 0;
    status_.simulated = session_->simulated();
  }
  // The messages of each attempt are reported here once; a reader that stays away for days
  // must not pile them up.
  session_->ClearRecords();
  if (ok) {
    backoff_ = std::chrono::milliseconds(0);
    if (!watch_) watch_ = std::make_unique<CardWatch>(session_->CanProbe());
    // A reader back after it was lost: the watch looks afresh.
    WatchFacts back;
    back.poll = WatchFacts::Poll::kReaderBack;
    watch_->Take(back);
    Log(Say(Text::kLogReaderInitialised, {std::to_string(Status().port)}) +
        (Status().simulated ? Say(Text::kLogSimulatedSuffix) : std::string()));
    PublishStatus();
  } else {
    // The delay doubles within the limits. With a minimum of 1 s and a maximum of 10 s, a lost
    // reader is tried again after 1 s (set in LoseReader), then after 2, 4, 8 and 10 s as the
    // attempts fail.
    backoff_ = std::clamp(backoff_ * 2, options_.backoffMin, options_.backoffMax);
    nextInitialize_ = Clock::now() + backoff_;
  }
}

// Takes the verdict the watch has already given on the loss. The card state is cleared before the
// events go out, so that neither the status event nor a late subscriber is still shown a card.
void ReaderWorker::LoseReader(const std::string& why, const WatchVerdict& verdict) {
  session_->Terminate();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.initialized = false;
    status_.port = 0;
    status_.deviceId.clear();
    status_.lastError = why;
    status_.reason = ReasonName(verdict.reason);
  }
  Log(Say(Text::kLogReaderLost, {why}));
  backoff_ = options_.backoffMin;
  nextInitialize_ = Clock::now() + backoff_;
  SetCard(CardState::kUnknown, 0);
  if (verdict.cardGone) Publish("removed", Dump({{"placement", verdict.placement}}));
  PublishStatus();
}

// Reads the photo back from the file that the read left, so it must run before options_.afterRead,
// which may remove that file.
json ReaderWorker::ServiceDocument(const ReadOutcome& outcome) const {
  json document = ReadDocument(*session_, outcome);
  document["photo"] = outcome.result ? PhotoJson(outcome.headFile) : json(nullptr);
  document["reason"] = outcome.reason;
  return document;
}

void ReaderWorker::NoteRead(const ReadOutcome& outcome) {
  session_->ClearRecords();
  std::lock_guard<std::mutex> lock(mutex_);
  status_.lastError = outcome.lastError;
  status_.reason = outcome.result ? "" : outcome.reason;
}

json ReaderWorker::ReadOnThread(int type, int readSN) {
  WatchPollStep taken =
      RunWatchStep(WatchStep::kRead, session_.get(), ReadRequest{type, false, readSN});
  NoteRead(taken.outcome);
  json document = ServiceDocument(taken.outcome);
  if (taken.facts.poll == WatchFacts::Poll::kReaderLost) {
    LoseReader(taken.why, watch_->Take(taken.facts));
  } else if (SubscriberCount() > 0 && type == 1 && readSN == 0) {
    // Only a read as the watch's own reads (the identity card, no serial number) tells the
    // watch what lies there; a card read with its serial number would be another record.
    Tell(watch_->Take(taken.facts), taken.outcome, &document);
    // A watch with steps left goes on at once: Run sees pollNow_ and polls without waiting for the
    // interval.
    if (!watch_->PollDone()) pollNow_ = true;
  }
  if (options_.afterRead) options_.afterRead();
  return document;
}

// One poll can take several steps: the watch names the next one, is given the facts of each and
// says when it is done. The mutex must not be held, as methods called here take it.
void ReaderWorker::WatchPoll() {
  do {
    const WatchStep step = watch_->NextStep();
    if (step == WatchStep::kInitialize) return;
    WatchPollStep taken = RunWatchStep(step, session_.get(), ReadRequest{1, false, 0});
    if (taken.read) NoteRead(taken.outcome);
    const WatchVerdict verdict = watch_->Take(taken.facts);
    if (verdict.event == WatchEvent::kReaderLost) {
      LoseReader(taken.why, verdict);
    } else {
      Tell(verdict, taken.outcome, nullptr);
    }
    // The read's files may go once its document (made for a new card only) holds the photo.
    if (taken.read && options_.afterRead) options_.afterRead();
  } while (!watch_->PollDone() && Status().initialized);
}

void ReaderWorker::Tell(const WatchVerdict& verdict, const ReadOutcome& outcome,
                        const json* document) {
  switch (verdict.event) {
    case WatchEvent::kNewCard: {
      // The document and its photo are made for a new card only.
      json data = document != nullptr ? *document : ServiceDocument(outcome);
      // The placement goes into this copy alone; the reply to Read is without it.
      data["placement"] = verdict.placement;
      Announce(CardState::kPresent, verdict.placement, "card", Dump(data));
      return;
    }
    case WatchEvent::kRefused: {
      json refused = {{"reason", ReasonName(verdict.reason)},
                      {"message", outcome.lastError},
                      {"cardType", outcome.cardType},
                      {"placement", verdict.placement}};
      Announce(CardState::kRefused, verdict.placement, "refused", Dump(refused));
      return;
    }
    case WatchEvent::kRemoved:
      SetCard(CardState::kNone, 0);
      Publish("removed", Dump({{"placement", verdict.placement}}));
      return;
    case WatchEvent::kNoCard:
      SetCard(CardState::kNone, 0);
      PublishStatus();  // the watch's first look: nothing there
      return;
    default:
      return;
  }
}

// The state, the stored event and the publication change under one lock, so a subscriber gets the
// card either live or repeated by Subscribe, not twice and not missed.
void ReaderWorker::Announce(CardState state, unsigned long long placement, const char* event,
                            const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.card = state;
  status_.placement = placement;
  announcedEvent_ = event;
  announcedData_ = data;
  PublishLocked(announcedEvent_, announcedData_);
}

// The loop holds the mutex except while it waits or works with the reader, and decides afresh
// after each step: first a reader to initialise, then a request, then the watch. A request thus
// waits for a poll under way but goes before the next one.
void ReaderWorker::Run() {
  Clock::time_point nextPoll = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    if (!status_.initialized) {
      // A request accepted while the reader was ready can find it lost by a poll; it is answered
      // now instead of waiting for the reader's return.
      if (request_ && !request_->done) {
        NotReadyLocked(&request_->reply);
        request_->done = true;
        request_.reset();
        status_.reading = false;
        answered_.notify_all();
      }
      if (now >= nextInitialize_) {
        lock.unlock();
        TryInitialize();
        lock.lock();
        continue;
      }
      wake_.wait_until(lock, nextInitialize_);
      continue;
    }
    if (request_) {
      std::shared_ptr<Request> request = request_;
      lock.unlock();
      json document = ReadOnThread(request->type, request->readSN);
      lock.lock();
      request->reply.document = std::move(document);
      request->done = true;
      request_.reset();
      status_.reading = false;
      answered_.notify_all();
      continue;
    }
    if (subscribers_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // A first subscriber gets a poll at once, with the watch restarted, whatever is left of the
    // old interval.
    if (watchReset_) {
      watchReset_ = false;
      nextPoll = now;
      watch_->Restart();
    }
    if (pollNow_ || now >= nextPoll) {
      pollNow_ = false;
      lock.unlock();
      WatchPoll();
      lock.lock();
      // The interval is counted from the end of a poll: with 500 ms between polls, one that takes
      // 300 ms starts every 800 ms.
      nextPoll = Clock::now() + options_.pollInterval;
      continue;
    }
    wake_.wait_until(lock, nextPoll);
  }
  lock.unlock();
  session_->Terminate();
}

}  // namespace cardlink
