// EventStreamClient: a listener of the web service's event stream (GET /api/v1/events) for
// tests and benchmarks. It reads the stream on a thread of its own and keeps each event with
// the moment it arrived.
#ifndef CARDLINK_TESTS_SUPPORT_EVENT_STREAM_CLIENT_H_
#define CARDLINK_TESTS_SUPPORT_EVENT_STREAM_CLIENT_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

namespace testsupport {

struct StreamEvent {
  std::string name;  // "message" when the event named none
  std::string id;    // "" when the event carried none
  std::string data;
  std::chrono::steady_clock::time_point arrived;
};

class EventStreamClient {
 public:
  EventStreamClient(const std::string& host, int port);
  ~EventStreamClient();  // closes the stream

  // The HTTP status of the stream's answer once it came (0 before; -1 when none came).
  int status() const;
  std::vector<StreamEvent> Events() const;
  size_t Count(const std::string& name) const;
  // Waits until `count` events named `name` have arrived; false on time-out.
  bool WaitFor(const std::string& name, size_t count, std::chrono::milliseconds timeout) const;
  // The body of a stream that was refused (an error document).
  std::string refusal() const;

 private:
  void Parse(const char* data, size_t length);

  std::unique_ptr<httplib::Client> client_;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int status_ = 0;
  std::string pending_;
  std::string refusal_;
  std::vector<StreamEvent> events_;
};

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_EVENT_STREAM_CLIENT_H_
