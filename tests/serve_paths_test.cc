// What a page receives from `cardlink serve` names no path of the machine and no login: the
// service runs as its own process from a copy of the program folder, its working folder inside
// the user's home folder (HOME names a scratch folder, XDG_RUNTIME_DIR another for the
// folder of its reads), and every answer and event is searched
// for the folders' full paths, with no reader and with a photo that cannot be filed. The log
// keeps the full paths.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/raw_connection.h"
#include "tests/support/serve_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ServePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(scratch_.path()) / "home" / "operator";
    desk_ = home_ / "desk";
    fs::create_directories(desk_);
    dist_ = fs::path(scratch_.path()) / "program";
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    fs::remove(dist_ / "hardware/sdt/sim.ini");
    run_ = fs::path(scratch_.path()) / "run";
    fs::create_directories(run_);
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? value : "");
    }
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& variable : saved_) setenv(variable.first.c_str(), variable.second.c_str(), 1);
  }

  void Sim(const std::string& args) {
    std::string command = "cd '" + dist_.string() + "' && ./cardlink sim " + args + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
  }

  // What a page got: fails naming the first full path found in it.
  void ExpectNoPath(const std::string& what, const std::string& received) {
    for (const fs::path& folder : {fs::path(scratch_.path()), home_, desk_, dist_}) {
      EXPECT_EQ(received.find(folder.string()), std::string::npos)
          << what << " names " << folder << ":\n"
          << received;
    }
    EXPECT_EQ(received.find("operator"), std::string::npos) << what << ":\n" << received;
  }

  // The first events of a stream: its text once `count` events have come, or after 5 s.
  std::string Events(int port, size_t count) {
    testsupport::RawConnection listener(port);
    listener.Send("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nAccept: text/event-stream\r\n\r\n");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto events = [&] {
      size_t found = 0;
      for (size_t at = listener.received().find("\nevent: "); at != std::string::npos;
           at = listener.received().find("\nevent: ", at + 1)) {
        ++found;
      }
      return found;
    };
    while (events() < count && std::chrono::steady_clock::now() < deadline) listener.Take(50ms);
    return listener.received();
  }

  testsupport::ScratchDir scratch_;
  fs::path home_, desk_, dist_, run_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ServePathsTest, NoAnswerOrEventNamesAPathOfTheMachine) {
  // No reader: the module names its configuration file in full.
  Sim("port none");
  testsupport::ServeProcess service(dist_.string(), scratch_.path() + "/serve.log");
  int port = service.Start({"--lang", "en", "--workdir", desk_.string()});
  ASSERT_GT(port, 0) << service.Log();
  httplib::Client client("127.0.0.1", port);
  httplib::Result status = client.Get("/api/v1/status");
  ASSERT_TRUE(status);
  ExpectNoPath("the status", status->body);
  EXPECT_NE(status->body.find("configuration file=hardware/sdt/device.ini in the program folder"),
            std::string::npos)
      << status->body;
  httplib::Result read = client.Post("/api/v1/read", "", "text/plain");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 503);
  ExpectNoPath("the refused read", read->body);
  ExpectNoPath("the events", Events(port, 1));
  EXPECT_EQ(service.Stop(), 0);
  // The log keeps the full path.
  EXPECT_NE(service.Log().find((dist_ / "hardware/sdt/device.ini").string()), std::string::npos)
      << service.Log();

  // A reader and its card, with "img" in the folder of the service's reads a file: no photo
  // can be filed.
  Sim("reset");
  port = service.Start({"--lang", "en", "--workdir", desk_.string()});
  ASSERT_GT(port, 0) << service.Log();
  for (const auto& entry : fs::directory_iterator(run_)) {
    std::ofstream(entry.path() / "img") << "not a folder";
  }
  httplib::Client again("127.0.0.1", port);
  read = again.Post("/api/v1/read", "", "text/plain");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->status, 200) << read->body;
  ExpectNoPath("the read", read->body);
  EXPECT_NE(read->body.find("\"path\":\"img\""), std::string::npos) << read->body;
  EXPECT_NE(read->body.find("\"photoError\":\"img is not a folder"), std::string::npos)
      << read->body;
  const std::string events = Events(port, 2);
  ExpectNoPath("the card's event", events);
  EXPECT_NE(events.find("\"photoError\":\"img is not a folder"), std::string::npos) << events;
  EXPECT_EQ(service.Stop(), 0);
}

}  // namespace
