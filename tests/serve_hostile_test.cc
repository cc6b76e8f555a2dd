// `cardlink serve` against clients that do not play fair, each row of the table bounded in
// time and in the service's memory and threads, with a legitimate client served beside it:
// header floods by count and by size, an endless chunked body, a POST without a body, slow
// senders, more idle connections than the service keeps, a second instance on the same port,
// and connections held at SIGTERM. The service runs as its own process from a copy of the
// program folder (tests/support/serve_process.h); the table of measurements is printed.
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/raw_connection.h"
#include "tests/support/serve_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

using Raw = testsupport::RawConnection;

struct Row {
  std::string what;
  std::string outcome;
  long ms = 0;
  testsupport::ServeProcess::Usage before, after;
  long legitimateMs = -1;  // the slowest answer of the legitimate client during the row
  long slackKb = 0;        // the memory it may leave behind, beyond kRssSlackKb
};
constexpr long kNotAsked = -2;  // a row without a legitimate client (the service ends)

class ServeHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dist_ = fs::path(scratch_.path()) / "cardlink";
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    fs::remove(dist_ / "hardware/sdt/sim.ini");
    fs::remove_all(dist_ / "img");
    service_ =
        std::make_unique<testsupport::ServeProcess>(dist_.string(), scratch_.path() + "/serve.log");
    // In English, the words this test looks for in the log.
    port_ = service_->Start({"--lang", "en"});
    ASSERT_GT(port_, 0) << service_->Log();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }

  // One legitimate request; its time in ms, or -1 when it was not answered 200.
  long Legitimate() {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(3, 0);
    auto start = Clock::now();
    httplib::Result result = client.Get("/api/v1/status");
    return result && result->status == 200 ? MsSince(start) : -1;
  }

  // Runs `hostile` on a thread while the legitimate client asks every 50 ms; the row.
  Row Run(const std::string& what, const std::function<std::string()>& hostile) {
    Row row;
    row.what = what;
    row.before = service_->Measure();
    std::atomic<bool> done{false};
    auto start = Clock::now();
    std::thread thread([&] {
      row.outcome = hostile();
      row.ms = MsSince(start);
      done = true;
    });
    long slowest = 0;
    do {
      long ms = Legitimate();
      slowest = ms < 0 || slowest < 0 ? -1 : std::max(slowest, ms);
      std::this_thread::sleep_for(50ms);
    } while (!done);
    thread.join();
    row.legitimateMs = slowest;
    row.after = service_->Measure();
    rows_.push_back(row);
    return row;
  }

  // Sends `head`, then `unit` over and over until the service closes the connection or
  // `maxBytes` went out; the bytes sent and the answer's status.
  std::string Flood(const std::string& head, const std::string& unit, size_t maxBytes,
                    int* status) {
    Raw raw(port_);
    size_t sent = head.size();
    bool open = raw.Send(head);
    std::string batch;
    while (batch.size() < 65536) batch += unit;
    while (open && sent < maxBytes) {
      open = raw.Send(batch) && raw.Poll();
      if (open) sent += batch.size();
    }
    raw.WaitClosed(2s);
    *status = raw.Status();
    return "closed after " + std::to_string(sent / 1024) + " KB, answer " +
           std::to_string(raw.Status());
  }

  void PrintTable() const {
    std::printf(
        "\n| row | outcome | time (ms) | RSS before -> after (KB) | threads | "
        "legitimate client, slowest (ms) |\n|---|---|---|---|---|---|\n");
    for (const Row& row : rows_) {
      std::string legitimate =
          row.legitimateMs == kNotAsked ? "-" : std::to_string(row.legitimateMs);
      std::printf("| %s | %s | %ld | %ld -> %ld | %ld -> %ld | %s |\n", row.what.c_str(),
                  row.outcome.c_str(), row.ms, row.before.rssKb, row.after.rssKb,
                  row.before.threads, row.after.threads, legitimate.c_str());
    }
  }

  testsupport::ScratchDir scratch_;
  fs::path dist_;
  std::unique_ptr<testsupport::ServeProcess> service_;
  int port_ = 0;
  std::string host_;
  std::vector<Row> rows_;
};

// Memory a row may leave behind in the service; the floods alone would add hundreds of MB.
constexpr long kRssSlackKb = 8 * 1024;
// The address sanitizer's allocator keeps what was freed aside for a while (its quarantine),
// so that the resident memory grows with what the service allocated, some 10 KB for each
// connection served; without it, a thousand connections leave under 100 KB.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kQuarantinedKbPerConnection = 16;
#else
constexpr long kQuarantinedKbPerConnection = 0;
#endif

TEST_F(ServeHostileTest, EachHostileClientIsBoundedAndALegitimateOneIsServed) {
  // A thousand sockets at once, beside the service's own.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2048 && files.rlim_max >= 2048) {
    files.rlim_cur = 2048;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::string get = "GET /api/v1/status HTTP/1.1\r\nHost: " + host_ + "\r\n";
  const std::string post = "POST /api/v1/read HTTP/1.1\r\nHost: " + host_ + "\r\n";
  const size_t flood = 52u << 20;
  int status = 0;

  Row row = Run("52 MB of short header lines",
                [&] { return Flood(get, "X-Flood: 1\r\n", flood, &status); });
  EXPECT_EQ(status, 431) << row.outcome;
  Row bySize = Run("52 MB of 8000-byte header lines", [&] {
    return Flood(get, "X-Flood: " + std::string(8000, 'v') + "\r\n", flood, &status);
  });
  EXPECT_EQ(status, 431) << bySize.outcome;
  Row endless = Run("one header line without an end", [&] {
    return Flood(get + "X-Flood: ", std::string(4096, 'v'), flood, &status);
  });
  EXPECT_EQ(status, 431) << endless.outcome;
  Row chunked = Run("an endless chunked body", [&] {
    return Flood(post + "Transfer-Encoding: chunked\r\n\r\n",
                 "400\r\n" + std::string(1024, 'x') + "\r\n", flood, &status);
  });
  EXPECT_EQ(status, 413) << chunked.outcome;

  Row bodiless = Run("POST without Content-Length", [&] {
    Raw raw(port_);
    auto start = Clock::now();
    raw.Send(post + "Connection: close\r\n\r\n");
    raw.WaitClosed(3s);
    status = raw.Status();
    return "answer " + std::to_string(status) + " after " + std::to_string(MsSince(start)) + " ms";
  });
  EXPECT_EQ(status, 200) << bodiless.outcome;
  EXPECT_LT(bodiless.ms, 1000) << "taken as an empty body, not waited for";

  Row slow = Run("16 slow senders, a byte every 200 ms", [&] {
    std::vector<std::unique_ptr<Raw>> senders;
    for (int i = 0; i < 16; ++i) senders.push_back(std::make_unique<Raw>(port_));
    for (auto& sender : senders) sender->Send(get);
    auto start = Clock::now();
    size_t closed = 0;
    int timedOut = 0;
    while (closed < senders.size() && MsSince(start) < 9000) {
      closed = 0;
      for (auto& sender : senders) {
        if (!sender->Send("X") || !sender->Poll()) {
          ++closed;
          timedOut += sender->Status() == 408;
        }
      }
      std::this_thread::sleep_for(200ms);
    }
    status = static_cast<int>(closed);
    return std::to_string(closed) + " closed (" + std::to_string(timedOut) + " with 408)";
  });
  EXPECT_EQ(status, 16) << slow.outcome;
  EXPECT_LT(slow.ms, 8000) << "each has 5 s to send its request";

  Row idle = Run("200 idle connections at once", [&] {
    std::vector<std::unique_ptr<Raw>> idlers;
    for (int i = 0; i < 200; ++i) idlers.push_back(std::make_unique<Raw>(port_));
    // Over the service's 64 connections, a newcomer waits in the queue until an idle one has
    // waited a moment, and takes its place.
    std::this_thread::sleep_for(300ms);
    long served = Legitimate();
    size_t open = 0;
    for (auto& idler : idlers) open += idler->Poll();
    status = served >= 0 ? 200 : 0;
    return std::to_string(open) + " kept, a legitimate request among them " +
           (served >= 0 ? "in " + std::to_string(served) + " ms" : "not answered");
  });
  EXPECT_EQ(status, 200) << idle.outcome;

  // Clients whose answers are out (a request with Connection: close, or one refused) but who
  // never read them: their connections linger for the answer to be read, and make way for a
  // newcomer as any other.
  Row crowded =
      Run("1000 sockets that sent Connection: close or a malformed request, never read", [&] {
        std::vector<std::unique_ptr<Raw>> crowd;
        for (int i = 0; i < 1000; ++i) {
          crowd.push_back(std::make_unique<Raw>(port_));
          crowd.back()->Send(i % 2 == 0 ? get + "Connection: close\r\n\r\n"
                                        : std::string("GET / HTTP/9.9\r\n\r\n"));
        }
        long served = Legitimate();
        status = served >= 0 && served < 1000 ? 200 : 0;
        return std::string("a legitimate request among them ") +
               (served >= 0 ? "in " + std::to_string(served) + " ms" : "not answered");
      });
  EXPECT_EQ(status, 200) << crowded.outcome;
  rows_.back().slackKb = 1000 * kQuarantinedKbPerConnection;

  Row second = Run("a second instance on the same port", [&] {
    testsupport::ServeProcess other(dist_.string(), scratch_.path() + "/second.log");
    auto start = Clock::now();
    int started = other.Start({"--listen", host_, "--lang", "en"});
    if (started != 0) other.Stop();
    std::string log = other.Log();
    status = started == 0 && other.exitCode() == 1 &&
                     log.find("the port is in use") != std::string::npos &&
                     log.find("reader initialised") == std::string::npos
                 ? 1
                 : 0;
    return "exit " + std::to_string(other.exitCode()) + " in " + std::to_string(MsSince(start)) +
           " ms: " + log.substr(0, log.find('\n'));
  });
  EXPECT_EQ(status, 1) << second.outcome;

  // Last: connections held while SIGTERM comes. An event stream that never reads, a slow
  // sender half way through its request, and a request whose answer is never read.
  Raw stream(port_);
  stream.Send("GET /api/v1/events HTTP/1.1\r\nHost: " + host_ +
              "\r\nAccept: text/event-stream\r\n\r\n");
  Raw halfway(port_);
  halfway.Send(get + "X-Slow: ");
  Raw unread(port_);
  unread.Send(get + "\r\n");
  std::this_thread::sleep_for(300ms);
  Row term;
  term.what = "SIGTERM with an event stream, a slow sender and an unread answer held";
  term.before = service_->Measure();
  std::chrono::milliseconds took{0};
  int code = service_->Stop(&took);
  term.ms = took.count();
  term.outcome = "exit " + std::to_string(code);
  term.after = term.before;
  term.legitimateMs = kNotAsked;
  rows_.push_back(term);
  EXPECT_EQ(code, 0);
  EXPECT_LT(took, 2000ms);
  EXPECT_NE(service_->Log().find("stopped; the reader is terminated"), std::string::npos);

  PrintTable();
  for (const Row& each : rows_) {
    SCOPED_TRACE(each.what);
    EXPECT_LT(each.after.rssKb - each.before.rssKb, kRssSlackKb + each.slackKb);
    EXPECT_LE(each.after.threads, each.before.threads);
    if (each.legitimateMs == kNotAsked) continue;
    EXPECT_GE(each.legitimateMs, 0) << "a legitimate request failed";
    // At most the time a crowd of idle connections takes to make way (a quarter second each
    // place), with room for a slow machine.
    EXPECT_LT(each.legitimateMs, 1500);
  }
}

}  // namespace
