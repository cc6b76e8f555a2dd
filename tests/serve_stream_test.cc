// `cardlink serve` with its shipped settings keeps an event stream open as long as its
// listener stays: a page left open at a desk is not cut off and made to reconnect. The service
// runs as its own process from a copy of the program folder, with nothing but the address
// given, and a listener holds its stream for over a minute, several keep-alive periods.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/raw_connection.h"
#include "tests/support/serve_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ServeStreamTest, AStreamStaysOpenForMinutesWithTheShippedKeepAlive) {
  testsupport::ScratchDir scratch;
  fs::path dist = fs::path(scratch.path()) / "cardlink";
  fs::copy(CARDLINK_DIST_DIR, dist, fs::copy_options::recursive);
  fs::remove(dist / "hardware/sdt/sim.ini");
  testsupport::ServeProcess service(dist.string(), scratch.path() + "/serve.log");
  const int port = service.Start({"--lang", "en"});
  ASSERT_GT(port, 0) << service.Log();

  testsupport::RawConnection listener(port);
  ASSERT_TRUE(listener.connected());
  ASSERT_TRUE(listener.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:" +
                            std::to_string(port) + "\r\nAccept: text/event-stream\r\n\r\n"));
  // Longer than six keep-alive periods of the shipped 10 s, each with the 5 s write limit
  // run out since the last event: the stream ended at the first of them.
  const auto held = 62s;
  const auto start = Clock::now();
  bool open = true;
  while (open && Clock::now() - start < held) open = listener.Take(200ms);
  const long seconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
  const std::string& text = listener.received();
  const size_t keepAlives = CountOf(text, "\n: keep-alive\n");
  std::printf("stream open %ld s of %ld s; %zu keep-alive comments, %zu events\n",
              open ? seconds : 0L, static_cast<long>(held.count()), keepAlives,
              CountOf(text, "\nevent: "));
  EXPECT_TRUE(open) << "closed after " << seconds << " s:\n" << text;
  EXPECT_EQ(listener.Status(), 200) << text;
  EXPECT_GE(keepAlives, 5u) << text;
  // The state once (the reader, the card lying there), and nothing more while the card stays.
  EXPECT_EQ(CountOf(text, "\nevent: status\n"), 1u) << text;
  EXPECT_EQ(CountOf(text, "\nevent: card\n"), 1u) << text;
  // One stream in the service's log: no listener came back for another.
  EXPECT_EQ(CountOf(service.Log(), "GET /api/v1/events 200"), 1u) << service.Log();
  EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
