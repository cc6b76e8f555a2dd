// The front end on its own, with hooks of the test's: what it refuses reaches the hook as an HTTP
// status and an error code, what it tells the log as an event with its facts, and why it cannot
// listen as a status code. No catalogue is loaded; this program does not link the texts. Its
// client is the tests' raw connection, on POSIX sockets or Winsock.
#include "serve/http_server.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/raw_connection.h"

namespace cardlink {
namespace {

using std::chrono::milliseconds;

// An answer larger than the sockets' buffers: it goes out in many sends.
std::string LargeBody() { return std::string(16 << 20, 'x'); }

// A server on a free loopback port whose refusals carry the code as their body, and whose
// events are kept.
class FrontEnd {
 public:
  explicit FrontEnd(ServerLimits limits) {
    ServerHooks hooks;
    hooks.handle = [](const HttpRequest& request, HttpResponse* response) {
      if (request.path == "/throw") throw std::runtime_error("the handler's own failure");
      response->body = request.path == "/large" ? LargeBody() : "handled";
    };
    hooks.refuse = [](const Refusal& refusal) {
      HttpResponse response;
      response.body = "refused " + refusal.code;
      return response;
    };
    hooks.tell = [this](const ServerEvent& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(event);
    };
    server_ = std::make_unique<HttpServer>(limits, std::move(hooks));
    listening_ = server_->Listen("127.0.0.1", 0);
    if (listening_.ok()) running_ = std::thread([this] { server_->Run(); });
  }
  ~FrontEnd() {
    server_->Stop();
    if (running_.joinable()) running_.join();
  }

  const Status& listening() const { return listening_; }
  int port() const { return server_->port(); }
  std::vector<ServerEvent> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // Sends `bytes` (and no more), ends the sending side if `endSending`, and reads until the
  // server closes: the whole answer.
  std::string Exchange(const std::string& bytes, bool endSending = false) const {
    testsupport::RawConnection connection(port());
    if (!connection.Send(bytes)) return connection.received();
    if (endSending) connection.EndSending();
    connection.WaitClosed(std::chrono::seconds(5));
    return connection.received();
  }

 private:
  std::unique_ptr<HttpServer> server_;
  Status listening_;
  std::thread running_;
  mutable std::mutex mutex_;
  std::vector<ServerEvent> events_;
};

ServerLimits QuickLimits() {
  ServerLimits limits;
  limits.requestTime = milliseconds(200);
  limits.idleTime = milliseconds(2000);
  limits.handlerThreads = 1;
  return limits;
}

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string Body(const std::string& answer) {
  const size_t head = answer.find("\r\n\r\n");
  return head == std::string::npos ? "" : answer.substr(head + 4);
}

TEST(HttpFrontEnd, WhatItRefusesReachesTheHookAsStatusAndCode) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* code;
    bool parsed;  // the parser refused it (kUnparsable before kRefused)
  };
  const std::string head = "POST /api HTTP/1.1\r\nHost: a\r\n";
  const Case cases[] = {
      {"a body over the limit", head + "Content-Length: 5000\r\n\r\n", 413, "request_too_large",
       true},
      {"a request line over the limit", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n", 414,
       "uri_too_long", true},
      {"too many header lines",
       head +
           [] {
             std::string lines;
             for (int i = 0; i < 70; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
             return lines;
           }() +
           "\r\n",
       431, "headers_too_large", true},
      {"no HTTP", "HELLO\r\n\r\n", 400, "bad_request", true},
      {"a head that does not come whole in time", head + "X-Slow: ", 408, "request_timeout", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontEnd front(QuickLimits());
    ASSERT_TRUE(front.listening().ok()) << front.listening().message();
    const std::string answer = front.Exchange(c.bytes);
    EXPECT_EQ(StatusLine(answer).substr(0, 12), "HTTP/1.1 " + std::to_string(c.status));
    EXPECT_EQ(Body(answer), std::string("refused ") + c.code);
    const std::vector<ServerEvent> events = front.events();
    ASSERT_EQ(events.size(), c.parsed ? 2u : 1u);
    if (c.parsed) {
      EXPECT_EQ(events[0].kind, ServerEvent::Kind::kUnparsable);
      EXPECT_EQ(events[0].refusal.code, c.code);
      EXPECT_FALSE(events[0].refusal.detail.empty());
    }
    EXPECT_EQ(events.back().kind, ServerEvent::Kind::kRefused);
    EXPECT_EQ(events.back().refusal.status, c.status);
    EXPECT_EQ(events.back().refusal.code, c.code);
  }
}

TEST(HttpFrontEnd, AHandlerThatThrowsIs500WithItsWhatForTheLog) {
  FrontEnd front(QuickLimits());
  ASSERT_TRUE(front.listening().ok()) << front.listening().message();
  const std::string answer =
      front.Exchange("GET /throw HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(Body(answer), "refused internal_error");
  const std::vector<ServerEvent> events = front.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, ServerEvent::Kind::kHandlerFailed);
  EXPECT_EQ(events[0].refusal.detail, "the handler's own failure");
  // A request it takes goes to the handler, and nothing is told.
  EXPECT_EQ(Body(front.Exchange("GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")),
            "handled");
  EXPECT_EQ(front.events().size(), 1u);
}

// Scripts and HTTP/1.0 clients end their side once the request is out; the end of the
// request is no leaving, and the answer comes whole.
TEST(HttpFrontEnd, AClientThatEndsItsSendingAfterTheRequestGetsAllOfALargeAnswer) {
  FrontEnd front(QuickLimits());
  ASSERT_TRUE(front.listening().ok()) << front.listening().message();
  const std::string answer =
      front.Exchange("GET /large HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", true);
  EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(Body(answer).size(), LargeBody().size());
}

TEST(HttpFrontEnd, WhyItCannotListenIsAStatusCode) {
  FrontEnd first(QuickLimits());
  ASSERT_TRUE(first.listening().ok()) << first.listening().message();
  HttpServer second(QuickLimits(), ServerHooks());
  const Status taken = second.Listen("127.0.0.1", first.port());
  EXPECT_EQ(taken.code(), StatusCode::kInUse);
  EXPECT_FALSE(taken.message().empty());  // the system's text
  for (const char* address : {"localhost", "::1", "127.0.0.1.1", ""}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(second.Listen(address, 0).code(), StatusCode::kInvalidArgument);
  }
  // An address of no interface of this machine (one kept for documentation): the system refuses
  // the bind, and not because the port is taken.
  const Status foreign = second.Listen("192.0.2.1", 0);
  EXPECT_EQ(foreign.code(), StatusCode::kIoError);
  EXPECT_FALSE(foreign.message().empty());
}

#ifndef _WIN32
// POSIX only: Windows has no per-process limit of sockets that a test could lower (Wine makes
// them in its server process), and running the machine out of them is no test.
TEST(HttpFrontEnd, ASocketTheSystemRefusesIsAnIoErrorWithTheSystemsText) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;  // no new descriptor: the socket cannot be made
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  SocketHandle listener = kNoSocket;
  int port = 0;
  const Status refused = ListenExclusive("127.0.0.1", 0, &listener, &port);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(refused.code(), StatusCode::kIoError);
  EXPECT_EQ(refused.message(), std::strerror(EMFILE));
  EXPECT_EQ(listener, kNoSocket);
}
#endif

}  // namespace
}  // namespace cardlink
