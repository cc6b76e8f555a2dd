// The reader thread of the web service.
#include "serve/reader_worker.h"

#include <algorithm>

#include "host/host_settings.h"
#include "serve/photo.h"
#include "session/card_watch.h"
#include "session/read_document.h"
#include "session/read_outcome.h"
#include "session/texts.h"

namespace cardlink {

using json = nlohmann::ordered_json;

namespace {

std::string Dump(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Whether a read's reason means that no identity card lies on the reader (an IC card is none).
bool NoIdentityCard(const std::string& reason) {
  return reason == "no-card" || reason == "ic-card";
}

// Whether a failed read is worth another try: a card lies there, but this read failed.
bool Retried(const std::string& reason) {
  return reason != "card-type-unsupported" && !NoIdentityCard(reason);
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
          {"card", CardStateName(status.card)}, {"simulated", status.simulated}};
}

ReaderWorker::ReaderWorker(WorkerOptions options) : options_(std::move(options)) {}

ReaderWorker::~ReaderWorker() { Stop(); }

void ReaderWorker::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

bool ReaderWorker::Start(std::string* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (started_) return true;
  bool loaded = false;
  bool answered = false;
  thread_ = std::thread([this, &loaded, &answered, error] {
    session_ = std::make_unique<ReaderSession>(options_.session);
    bool ok = session_->Load();
    if (ok) TryInitialize();
    {
      std::lock_guard<std::mutex> guard(mutex_);
      loaded = ok;
      answered = true;
      if (!ok) *error = session_->error();
    }
    answered_.notify_all();
    if (ok) Run();
    session_.reset();  // terminates the reader and unloads the module
  });
  answered_.wait(lock, [&] { return answered; });
  started_ = true;
  if (!loaded) {
    lock.unlock();
    thread_.join();
  }
  return loaded;
}

void ReaderWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (request_ && !request_->done) {
    request_->reply.error = ReadError::kStopped;
    request_->done = true;
  }
  answered_.notify_all();
}

ReadReply ReaderWorker::Read(int type, int readSN) {
  std::unique_lock<std::mutex> lock(mutex_);
  ReadReply reply;
  if (stopping_ || !started_) {
    reply.error = ReadError::kStopped;
    return reply;
  }
  if (request_) {
    reply.error = ReadError::kBusy;
    return reply;
  }
  if (!status_.initialized) {
    reply.error = ReadError::kNotInitialized;
    return reply;
  }
  auto request = std::make_shared<Request>();
  request->type = type;
  request->readSN = readSN;
  request_ = request;
  status_.reading = true;
  wake_.notify_all();
  if (!answered_.wait_for(lock, options_.readTimeout, [&] { return request->done; })) {
    reply.error = ReadError::kTimedOut;
    return reply;
  }
  return request->reply;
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
    announcedEvent_.clear();
    announcedData_.clear();
  }
  int id = nextSubscriber_++;
  subscriber(nextEvent_++, "status", Dump(StatusJson(status_)));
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

void ReaderWorker::PublishLocked(const std::string& event, const std::string& data) {
  unsigned long long id = nextEvent_++;
  for (auto& subscriber : subscribers_) subscriber.second(id, event, data);
}

void ReaderWorker::PublishStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  PublishLocked("status", Dump(StatusJson(status_)));
}

void ReaderWorker::SetCard(CardState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.card = state;
  if (state == CardState::kNone || state == CardState::kUnknown) {
    announcedEvent_.clear();
    announcedData_.clear();
  }
}

void ReaderWorker::TryInitialize() {
  bool ok = session_->Initialize();
  std::string deviceId = ok ? GbkToUtf8(session_->device()->getDeviceUniqueID(false)) : "";
  const std::string reason = ok ? std::string() : InitializationVerdict(*session_).reason;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.initialized = ok;
    status_.port = ok ? session_->device()->port : 0;
    status_.deviceId = deviceId;
    status_.lastError = ok ? "" : session_->error();
    status_.reason = reason;
    status_.card = CardState::kUnknown;
    status_.simulated = session_->simulated();
  }
  // The messages of each attempt are reported here once; a reader that stays away for days
  // must not pile them up.
  session_->ClearRecords();
  if (ok) {
    backoff_ = std::chrono::milliseconds(0);
    cardIdentity_.clear();
    Log(Say(Text::kLogReaderInitialised, {std::to_string(Status().port)}) +
        (Status().simulated ? Say(Text::kLogSimulatedSuffix) : std::string()));
    PublishStatus();
  } else {
    backoff_ = std::clamp(backoff_ * 2, options_.backoffMin, options_.backoffMax);
    nextInitialize_ = Clock::now() + backoff_;
  }
}

void ReaderWorker::LoseReader(const std::string& why) {
  session_->Terminate();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.initialized = false;
    status_.port = 0;
    status_.deviceId.clear();
    status_.lastError = why;
    // A reader that stops answering the health check is one the service no longer finds.
    ReadFacts lost;
    lost.stage = ReadStage::kCheckFailed;
    status_.reason = JudgeRead(lost).reason;
  }
  Log(Say(Text::kLogReaderLost, {why}));
  backoff_ = options_.backoffMin;
  nextInitialize_ = Clock::now() + backoff_;
  bool announced = !cardIdentity_.empty() || Status().card == CardState::kRefused;
  cardIdentity_.clear();
  SetCard(CardState::kUnknown);
  if (announced) Publish("removed", "{}");
  PublishStatus();
}

json ReaderWorker::ReadOnThread(int type, int readSN) {
  ReadOutcome outcome = session_->Read(type, false, readSN);
  json document = ReadDocument(*session_, outcome);
  document["photo"] = outcome.result ? PhotoJson(outcome.headFile) : json(nullptr);
  document["reason"] = outcome.reason;
  session_->ClearRecords();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.lastError = outcome.lastError;
    status_.reason = outcome.result ? "" : outcome.reason;
  }
  Observe(outcome, document, type, readSN);
  if (options_.afterRead) options_.afterRead();
  return document;
}

void ReaderWorker::Observe(const ReadOutcome& outcome, const json& document, int type, int readSN) {
  if (!outcome.result && session_->device()->check() != 0) {
    LoseReader(Say(Text::kReaderDoesNotAnswer));
    return;
  }
  if (SubscriberCount() == 0) return;  // nobody watches: no card state to keep
  if (outcome.result) {
    // What tells one card from another is the watch's rule (session/card_watch.h).
    std::string identity = WatchFactsOf(outcome).card;
    if (identity == cardIdentity_) return;  // the same card, still there
    cardIdentity_ = identity;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.card = CardState::kPresent;
    announcedEvent_ = "card";
    announcedData_ = Dump(document);
    PublishLocked(announcedEvent_, announcedData_);
    return;
  }
  std::string reason = document.value("reason", "");
  if (NoIdentityCard(reason)) {
    CardState before = Status().card;
    cardIdentity_.clear();
    SetCard(CardState::kNone);
    if (before == CardState::kPresent || before == CardState::kRefused) {
      Publish("removed", "{}");
    } else if (before == CardState::kUnknown) {
      PublishStatus();  // the watch's first look: nothing there
    }
    return;
  }
  // A card lies there but this read failed. Tried once more before it is called refused: a
  // card moved as it was read reads well the second time, or is found gone.
  if (Retried(reason)) {
    ReadOutcome again = session_->Read(type, false, readSN);
    session_->ClearRecords();
    if (again.result || NoIdentityCard(again.reason)) {
      json second = ReadDocument(*session_, again);
      second["photo"] = again.result ? PhotoJson(again.headFile) : json(nullptr);
      second["reason"] = again.reason;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.lastError = again.lastError;
        status_.reason = again.result ? "" : again.reason;
      }
      Observe(again, second, type, readSN);
      return;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  json refused = {
      {"reason", reason}, {"message", outcome.lastError}, {"cardType", outcome.cardType}};
  std::string data = Dump(refused);
  if (status_.card == CardState::kRefused && announcedData_ == data) return;
  cardIdentity_.clear();
  status_.card = CardState::kRefused;
  announcedEvent_ = "refused";
  announcedData_ = data;
  PublishLocked(announcedEvent_, announcedData_);
}

void ReaderWorker::Run() {
  Clock::time_point nextPoll = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    if (!status_.initialized) {
      if (request_ && !request_->done) {
        request_->reply.error = ReadError::kNotInitialized;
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
    if (watchReset_) {
      watchReset_ = false;
      nextPoll = now;
      cardIdentity_.clear();
    }
    if (now >= nextPoll) {
      lock.unlock();
      ReadOnThread(1, 0);
      lock.lock();
      nextPoll = Clock::now() + options_.pollInterval;
      continue;
    }
    wake_.wait_until(lock, nextPoll);
  }
  lock.unlock();
  session_->Terminate();
}

}  // namespace cardlink
