/*
 * Prepares the simulated reader for card-read tests and gathers what a read leaves behind: events,
 * trace text, files and the state of the device lock. Initialize writes the configuration before
 * it calls the reader's initialisation. Listeners append to a list guarded by its own mutex, and
 * TearDown removes them before the base fixture destroys the reader.
 */
#include "tests/support/read_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "host/utility.h"

namespace readtest {

namespace {

// Reaches the host's protected device lock of any device.
struct LockAccess : IHardware {
  // C++ lets a derived class name a protected member only through itself, hence &LockAccess::. The
  // resulting member pointer still applies to a plain IHardware, so no cast of the device is
  // needed.
  static ACE_Thread_Mutex& Of(IHardware& device) { return device.*(&LockAccess::m_deviceLock); }
};

}  // namespace

bool DeviceLockFreeForOthers(IHardware& device) {
  ACE_Thread_Mutex& lock = LockAccess::Of(device);
  bool free = false;
  std::thread other([&] {
    if (lock.tryacquire() == 0) {
      free = true;
      lock.release();
    }
  });
  // Joining first makes the plain bool safe to read without an atomic.
  other.join();
  return free;
}

std::vector<std::string> WorkingFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root = std::filesystem::current_path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = std::filesystem::relative(entry.path(), root).string();
    // is_directory follows links, so a link to a directory is excluded here and listed without a
    // slash.
    if (entry.is_directory() && !entry.is_symlink()) relative += "/";
    files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  return files;
}

long FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long>(size);
}

std::string HostName(const testing::TestParamInfo<testhost::Host>& info) {
  return testhost::NameOf(info.param);
}

void ReadFixture::SetUp() { ReaderFixture::SetUp(); }

void ReadFixture::TearDown() {
  // The callbacks capture `this`, so none may outlive the fixture.
  for (int id : listenerIds_) CEventManager::Instance()->removeListener(id);
  listenerIds_.clear();
  ReaderFixture::TearDown();
}

bool ReadFixture::Initialize(const std::string& extraCommon) {
  // This also forgets keys set earlier, so a second initialisation inherits nothing from the
  // first.
  WriteConfigFile("");
  SetConfig("port", "fix", 1001);
  SetConfig("common", "debug", 1);
  SetConfig("common", "try-find-card-delay", 0);
  std::istringstream lines(extraCommon);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first '=': "a=b=c" sets key "a" to "b=c". Lines without one are skipped.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      SetConfig("common", line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return reader->initialize_impl();
}

bool ReadFixture::Reinitialize(const std::string& extraCommon) {
  reader->terminate_impl();
  return Initialize(extraCommon);
}

void ReadFixture::Listen(int event) {
  listenerIds_.push_back(CEventManager::Instance()->addListener(
      event, [this](int seen, std::intptr_t param, void* data) {
        SeenEvent record{seen, param, data, {}};
        // Copied during the callback, as the sender's vector may not last. The cast is unchecked:
        // an event listened to must carry null or a vector of strings.
        if (data != nullptr) record.strings = *static_cast<std::vector<std::string>*>(data);
        std::lock_guard<std::mutex> lock(eventsMutex_);
        events_.push_back(record);
      }));
}

std::vector<SeenEvent> ReadFixture::events() const {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  return events_;
}

std::vector<std::string> ReadFixture::traceMessages() const {
  std::vector<std::string> messages;
  for (const std::string& line : traces()) {
    const size_t close = line.find("] ");
    messages.push_back(close == std::string::npos ? line : line.substr(close + 2));
  }
  return messages;
}

void ReadFixture::ClearAll() {
  ClearRecords();
  sdtsim::Simulator::Instance().ClearJournal();
  std::lock_guard<std::mutex> lock(eventsMutex_);
  events_.clear();
}

}  // namespace readtest
