/*
 * Keeps one long GET on the event stream open on a background thread and turns the bytes that
 * arrive into a list of events. The response handler records the status first, and Parse then
 * decides from it whether a chunk is event text or part of a refusal. The reading thread and the
 * callers share the status, the refusal and the events under one mutex, and each change wakes the
 * waiters.
 */
#include "tests/support/event_stream_client.h"

#include <httplib.h>

namespace testsupport {

EventStreamClient::EventStreamClient(const std::string& host, int port)
    : client_(std::make_unique<httplib::Client>(host, port)) {
  // A stream that stays silent for 60 seconds ends the request; the events kept so far remain
  // readable.
  client_->set_read_timeout(60, 0);
  client_->set_tcp_nodelay(true);
  thread_ = std::thread([this] {
    httplib::Result result = client_->Get(
        "/api/v1/events", httplib::Headers{{"Accept", "text/event-stream"}},
        [this](const httplib::Response& response) {
          std::lock_guard<std::mutex> lock(mutex_);
          status_ = response.status;
          changed_.notify_all();
          return true;
        },
        [this](const char* data, size_t length) {
          Parse(data, length);
          return true;
        });
    std::lock_guard<std::mutex> lock(mutex_);
    // Still 0 here means the response handler never ran; without a result the status becomes -1.
    if (status_ == 0) status_ = result ? result->status : -1;
    if (result && result->status != 200) refusal_ = result->body;
    changed_.notify_all();
  });
}

EventStreamClient::~EventStreamClient() {
  // Stopping the client makes the blocked Get return; without it the join would wait for the
  // stream to end.
  client_->stop();
  thread_.join();
}

void EventStreamClient::Parse(const char* data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != 200) {
    refusal_.append(data, length);
    return;
  }
  // A chunk may end in the middle of an event, so the unfinished tail stays here until the next
  // chunk completes it.
  pending_.append(data, length);
  size_t end;
  while ((end = pending_.find("\n\n")) != std::string::npos) {
    // The block keeps the first of the two newlines, so every line in it ends in one: "data:
    // a\n\n" gives the block "data: a\n" and erases 9 characters.
    std::string block = pending_.substr(0, end + 1);
    pending_.erase(0, end + 2);
    StreamEvent event;
    event.name = "message";
    bool any = false;
    size_t at = 0;
    while (at < block.size()) {
      size_t lineEnd = block.find('\n', at);
      std::string line = block.substr(at, lineEnd - at);
      at = lineEnd + 1;
      if (line.rfind("event: ", 0) == 0) {
        event.name = line.substr(7);
      } else if (line.rfind("id: ", 0) == 0) {
        event.id = line.substr(4);
      } else if (line.rfind("data: ", 0) == 0) {
        // Several data lines of one event are joined by newlines: "data: a" and "data: b" give
        // "a\nb".
        event.data += (any ? "\n" : "") + line.substr(6);
        any = true;
      }
    }
    if (!any) continue;  // comments, retry
    event.arrived = std::chrono::steady_clock::now();
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
}

int EventStreamClient::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string EventStreamClient::refusal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refusal_;
}

std::vector<StreamEvent> EventStreamClient::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

size_t EventStreamClient::Count(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const StreamEvent& event : events_) count += event.name == name;
  return count;
}

// Counts from the start of the stream, so events that came before the call count too; to wait for
// one more, pass Count(name) + 1.
bool EventStreamClient::WaitFor(const std::string& name, size_t count,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    for (const StreamEvent& event : events_) seen += event.name == name;
    return seen >= count;
  });
}

}  // namespace testsupport
