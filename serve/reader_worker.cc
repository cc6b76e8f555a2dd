// The reader thread of the web service.
#include "serve/reader_worker.h"

#include <algorithm>

#include "host/host_settings.h"
#include "serve/photo.h"
#include "session/read_document.h"

namespace cardlink {

using json = nlohmann::ordered_json;

json StatusJson(const ReaderStatus& status) {
  return {{"initialized", status.initialized}, {"port", status.port},
          {"deviceId", status.deviceId},       {"reading", status.reading},
          {"lastError", status.lastError},     {"simulated", status.simulated}};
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
  if (subscribers_.empty()) watchReset_ = true;
  int id = nextSubscriber_++;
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
  for (auto& subscriber : subscribers_) subscriber.second(event, data);
}

void ReaderWorker::PublishStatus() {
  Publish("status", StatusJson(Status()).dump(-1, ' ', false, json::error_handler_t::replace));
}

void ReaderWorker::TryInitialize() {
  bool ok = session_->Initialize();
  std::string deviceId = ok ? GbkToUtf8(session_->device()->getDeviceUniqueID(false)) : "";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.initialized = ok;
    status_.port = ok ? session_->device()->port : 0;
    status_.deviceId = deviceId;
    status_.lastError = ok ? "" : session_->error();
    status_.simulated = session_->simulated();
  }
  // The messages of each attempt are reported here once; a reader that stays away for days
  // must not pile them up.
  session_->ClearRecords();
  if (ok) {
    backoff_ = std::chrono::milliseconds(0);
    cardPresent_ = false;
    Log("reader initialised on port " + std::to_string(Status().port) +
        (Status().simulated ? ", simulated reader" : ""));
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
  }
  Log("reader lost: " + why);
  backoff_ = options_.backoffMin;
  nextInitialize_ = Clock::now() + backoff_;
  if (cardPresent_) {
    cardPresent_ = false;
    Publish("removed", "{}");
  }
  PublishStatus();
}

json ReaderWorker::ReadOnThread(int type, int readSN) {
  ReadOutcome outcome = session_->Read(type, false, readSN);
  json document = ReadDocument(*session_, outcome);
  document["photo"] = outcome.result ? PhotoJson(outcome.headFile) : json(nullptr);
  session_->ClearRecords();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_.lastError = outcome.lastError;
  }
  if (outcome.result) {
    if (!cardPresent_) {
      cardPresent_ = true;
      Publish("card", document.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  } else if (session_->device()->check() != 0) {
    LoseReader("the reader does not answer");
  } else if (cardPresent_) {
    cardPresent_ = false;
    Publish("removed", "{}");
  }
  return document;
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
      cardPresent_ = false;
      nextPoll = now;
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
