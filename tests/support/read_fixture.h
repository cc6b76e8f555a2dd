// Fixture of the card-read tests, on top of the shared reader fixture: the reader initialised on
// the simulated reader of USB 1001 (trace on, no delay before a find), the trace messages
// without their time and thread part, recorded events, the files of the working directory and
// a probe of the device lock.
#ifndef CARDLINK_TESTS_SUPPORT_READ_FIXTURE_H_
#define CARDLINK_TESTS_SUPPORT_READ_FIXTURE_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/reader_fixture.h"

namespace readtest {

// One event as a listener saw it.
struct SeenEvent {
  int event;
  std::intptr_t param;
  void* data;
  std::vector<std::string> strings;  // a copy of the vector that `data` pointed at
};

// Whether a thread other than the caller could take `device`'s lock at this moment.
bool DeviceLockFreeForOthers(IHardware& device);

// Files below the current directory as relative paths, sorted; directories end with '/'.
std::vector<std::string> WorkingFiles();

// Size of a file in bytes, -1 when it does not exist.
long FileSize(const std::string& path);

class ReadFixture : public ReaderFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the configuration anew, the default keys (fix 1001, debug 1, try-find-card-delay 0)
  // overridden by `extraCommon` ("key=value" lines of section "common"), and initialises the
  // reader.
  bool Initialize(const std::string& extraCommon = "");
  // Terminates and initialises again with other keys.
  bool Reinitialize(const std::string& extraCommon);

  // Records every event of `event` until the test ends.
  void Listen(int event);
  std::vector<SeenEvent> events() const;
  // The trace messages, each without the "<time> [sdt-<biz>-<thread>] " part of its line.
  std::vector<std::string> traceMessages() const;
  // Trace, boxes, events and the simulator's journal cleared.
  void ClearAll();

 private:
  mutable std::mutex eventsMutex_;
  std::vector<SeenEvent> events_;
  std::vector<int> listenerIds_;
};

// A read fixture run once against each host of testhost::Available(): the parameter's host is
// put in use before the fixture sets up (tests/support/strict_host.h).
template <typename Fixture>
class OnEachHost : public Fixture, public testing::WithParamInterface<testhost::Host> {
 protected:
  void SetUp() override {
    testhost::Use(this->GetParam());
    Fixture::SetUp();
  }
};

// The host's name as a test name's part.
std::string HostName(const testing::TestParamInfo<testhost::Host>& info);

}  // namespace readtest

#endif  // CARDLINK_TESTS_SUPPORT_READ_FIXTURE_H_
