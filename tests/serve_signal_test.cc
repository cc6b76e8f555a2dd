// `cardlink serve` follows the tool's signal rule: SIGINT, SIGTERM and SIGHUP each stop it
// cleanly (its connections closed, the reader terminated, exit 0, a line in its log), and a
// second signal while it stops ends it at once (exit 128 + N). The service runs as its own
// process from a copy of the program folder, a listener keeping its watch busy; for the
// second signal, the simulated reader takes 400 ms over each call, so that the stop is still
// under way when it comes. The table of what each did is printed.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Waits until the log holds `text`; whether it did within `timeout`.
bool WaitForLog(const testsupport::ServeProcess& service, const std::string& text,
                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (service.Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ServeSignalTest, EachEndingSignalStopsTheServiceCleanlyAndASecondEndsItAtOnce) {
  testsupport::ScratchDir scratch;
  fs::path dist = fs::path(scratch.path()) / "cardlink";
  fs::copy(CARDLINK_DIST_DIR, dist, fs::copy_options::recursive);
  const std::string sim = "cd '" + dist.string() + "' && ./cardlink sim ";
  struct Case {
    int number;
    const char* name;
  };
  const Case cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
  std::vector<std::string> table;
  for (const Case& c : cases) {
    for (int times : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (times == 1 ? " once" : " twice"));
      ASSERT_EQ(std::system((sim + "reset >/dev/null").c_str()), 0);
      testsupport::ServeProcess service(dist.string(), scratch.path() + "/serve.log");
      const int port = service.Start({"--lang", "en"});
      ASSERT_GT(port, 0) << service.Log();
      testsupport::RawConnection listener(port);
      listener.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nAccept: text/event-stream\r\n\r\n");
      ASSERT_TRUE(WaitForLog(service, "GET /api/v1/events 200", 5s)) << service.Log();
      if (times == 2) {
        ASSERT_EQ(std::system((sim + "latency 400 >/dev/null").c_str()), 0);
        std::this_thread::sleep_for(500ms);  // the watch is in a slow call now
      }
      const std::string stopping = std::string(c.name) + ": stopping";
      service.Signal(c.number);
      if (times == 2) {
        ASSERT_TRUE(WaitForLog(service, stopping, 2s)) << service.Log();
        service.Signal(c.number);
      }
      std::chrono::milliseconds took{0};
      const int code = service.Wait(10s, &took);
      const std::string log = service.Log();
      const bool terminated = log.find("stopped; the reader is terminated") != std::string::npos;
      const bool atOnce = log.find("ended at once") != std::string::npos;
      table.push_back("| " + std::string(c.name) + " | " + (times == 1 ? "once" : "twice") + " | " +
                      std::to_string(code) + " | " + std::to_string(took.count()) + " ms | " +
                      (terminated ? "yes" : "no") + " | " + (atOnce ? "yes" : "no") + " |");
      EXPECT_NE(log.find(stopping), std::string::npos) << log;
      EXPECT_EQ(log.find("then the tool ends"), std::string::npos) << log;
      if (times == 1) {
        EXPECT_EQ(code, 0) << log;
        EXPECT_TRUE(terminated) << log;
        EXPECT_FALSE(atOnce) << log;
        EXPECT_LT(took, 2s);
      } else {
        EXPECT_EQ(code, 128 + c.number) << log;
        EXPECT_FALSE(terminated) << "the second signal did not cut the stop short:\n" << log;
        EXPECT_TRUE(atOnce) << log;
        EXPECT_LT(took, 300ms) << "after the second signal; the stop would take over 400 ms";
      }
    }
  }
  std::printf(
      "\n| signal | sent | exit | ended after the last | reader terminated | "
      "ended at once |\n|---|---|---|---|---|---|\n");
  for (const std::string& row : table) std::printf("%s\n", row.c_str());
}

}  // namespace
