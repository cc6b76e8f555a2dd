/*
 * Gives each reader test a scratch working directory with its own configuration file, a reset
 * simulator and host handlers that record boxes, traces, logs and translations under one mutex.
 * SetUp puts all of this in place before it creates the reader, and TearDown destroys the reader
 * before undoing it. The free functions judge a reader from outside: by the text of its last
 * result, and by the calls that a SAM reset adds to the simulator's journal.
 */
#include "tests/support/reader_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "device/module_texts.h"
#include "host/hardware.h"
#include "host/person_info.h"

namespace testsupport {

std::string StandinFolder() { return CARDLINK_STANDIN_DIR; }

::testing::AssertionResult LastResultIs(TestableReader& reader, int code) {
  const std::string expected = reader.GetErrorInfo(code);
  const std::string actual = reader.GetLastError();
  // The result is compared as text, which identifies a code only if no other row has the same
  // text; a shared one fails here rather than letting a wrong code pass.
  for (const sdt_texts::ResultCodeRow& row : sdt_texts::kResultCodeRows) {
    if (row.code != code && reader.GetErrorInfo(row.code) == expected) {
      return ::testing::AssertionFailure()
             << "codes " << code << " and " << row.code << " share their text";
    }
  }
  // The smallest int is used as a code without a text of its own; a match means that `code` has
  // none either.
  if (reader.GetErrorInfo(std::numeric_limits<int>::min()) == expected) {
    return ::testing::AssertionFailure() << "code " << code << " has the unknown code's text";
  }
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the last result's text is \"" << Utf8(actual) << "\", that of " << code << " is \""
         << Utf8(expected) << "\"";
}

::testing::AssertionResult MakeLastResult(TestableReader& reader, int code) {
  sdtsim::Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", code);
  PERSONINFOA info;
  // A read that returns 0 has succeeded despite the scripted result, so there would be no failure
  // to look at.
  if (reader.GetPersonMsgA(&info, "photo.bmp") == 0) {
    return ::testing::AssertionFailure() << "the read did not fail";
  }
  return LastResultIs(reader, code);
}

namespace {

// The calls that `operation` adds to the simulator's journal.
std::vector<std::string> CallsOf(const std::function<void()>& operation) {
  // `operation` may only append to the journal: with 3 calls before and 4 after, the first 3 are
  // erased and the new one is left. Clearing it meanwhile would make the erased range invalid.
  const size_t before = JournalText().size();
  operation();
  std::vector<std::string> calls = JournalText();
  calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
  return calls;
}

}  // namespace

::testing::AssertionResult ReachesVendor(TestableReader& reader) {
  if (!LibraryMapped("sdtapi.dll") || !LibraryMapped("WltRS.dll")) {
    return ::testing::AssertionFailure() << "a stand-in is not loaded";
  }
  const std::vector<std::string> calls = CallsOf([&] { reader.ResetCardReader(1001); });
  // rfind at position 0 tests for a prefix; the comma keeps a port such as 10010 from matching,
  // and the arguments after it are left open.
  if (calls.size() == 1 && calls[0].rfind("SDT_ResetSAM(1001,", 0) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "a SAM reset made " << calls.size() << " calls";
}

::testing::AssertionResult ReachesNoVendor(TestableReader& reader) {
  if (LibraryMapped("sdtapi.dll") || LibraryMapped("WltRS.dll")) {
    return ::testing::AssertionFailure() << "a stand-in is loaded";
  }
  long reset = 0;
  const std::vector<std::string> calls = CallsOf([&] { reset = reader.ResetCardReader(1001); });
  if (!calls.empty()) {
    return ::testing::AssertionFailure() << "a SAM reset reached " << calls.front();
  }
  // An empty journal is not enough: the reader must also report the failure, as -1.
  if (reset != -1) return ::testing::AssertionFailure() << "a SAM reset succeeded";
  return ::testing::AssertionSuccess();
}

StandinDeviceDir::StandinDeviceDir(const std::string& baseName, bool withSdtApi, bool withWltRS) {
  // The process id keeps test programs that run at the same time apart. Two objects of one base
  // name in the same process share the folder, and the first one destroyed removes it.
  name_ = baseName + "-" + std::to_string(getpid());
  path_ = ExecutableFolder() + "/hardware/" + name_;
  std::filesystem::create_directories(path_);
  auto copy = [&](const char* file) {
    std::filesystem::copy_file(StandinFolder() + "/" + file, path_ + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  };
  if (withSdtApi) copy("sdtapi.dll");
  if (withWltRS) copy("WltRS.dll");
}

StandinDeviceDir::~StandinDeviceDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A port of 1001 and one argument 0 give "SDT_ResetSAM(1001,0)", without arguments
// "SDT_ResetSAM(1001)". ReachesVendor matches on this form.
std::string CallText(const sdtsim::Call& call) {
  std::ostringstream text;
  text << call.entry << "(" << call.port;
  for (long arg : call.args) text << "," << arg;
  text << ")";
  return text.str();
}

std::vector<std::string> JournalText() {
  std::vector<std::string> calls;
  for (const sdtsim::Call& call : sdtsim::Simulator::Instance().Journal()) {
    calls.push_back(CallText(call));
  }
  return calls;
}

}  // namespace testsupport

void ReaderFixture::SetUp() {
  sdtsim::Simulator::Instance().Reset();
  HostSettings::ResetAll();
  CHardwareMgr::Instance()->clearUsedPorts();

  char current[4096];
  // If the folder cannot be read, the name stays empty and TearDown does not change back.
  previousDir_ = getcwd(current, sizeof current) ? current : "";
  ASSERT_EQ(0, chdir(scratch_.path().c_str()));
  configPath_ = scratch_.path() + "/sdt.ini";
  WriteConfig();
  HostSettings::SetDevConfigFile("sdt", configPath_);

  // Every box is recorded, but only questions use up answers: with 2 and 3 queued, three questions
  // get 2, 3 and then the default, while other boxes get 1. The mutex is not recursive, so code
  // that holds it must not call the accessors.
  HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    boxes_.push_back(call);
    if (call.form != MessageBoxCall::kQuestion) return 1;
    if (answers_.empty()) return defaultAnswer_;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
  HostSettings::SetTraceSink([this](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    traces_.push_back(line);
  });
  HostSettings::SetLogSink([this](const LogRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back(record);
  });
  HostSettings::SetTranslateObserver(
      [this](const std::string& key, int number, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        translations_.push_back({key, number, text});
      });
  // The reader comes last, so it meets the configuration and handlers from its construction on.
  NewReader();
}

void ReaderFixture::TearDown() {
  // The reader goes first, while the handlers and the scratch folder it may still use are in
  // place.
  reader.reset();
  testhost::Use(testhost::Host::kOurs);
  HostSettings::ResetAll();
  CHardwareMgr::Instance()->clearUsedPorts();
  if (!previousDir_.empty()) (void)chdir(previousDir_.c_str());
}

void ReaderFixture::NewReader(const std::string& dir) {
  // Without this the new reader would be constructed while the old one still exists, as the
  // assignment destroys the old one only afterwards.
  reader.reset();
  reader = std::make_unique<TestableReader>();
  reader->setDeviceDir(dir);
}

void ReaderFixture::SetConfig(const std::string& section, const std::string& key,
                              const std::string& value) {
  config_[section][key] = value;
  WriteConfig();
}

void ReaderFixture::SetConfig(const std::string& section, const std::string& key, int value) {
  SetConfig(section, key, std::to_string(value));
}

void ReaderFixture::WriteConfigFile(const std::string& content) {
  // The keys set so far are forgotten, so a later SetConfig replaces `content` with a file that
  // holds just its own key.
  config_.clear();
  std::ofstream(configPath_, std::ios::binary | std::ios::trunc) << content;
}

void ReaderFixture::RemoveConfigFile() {
  config_.clear();
  std::filesystem::remove(configPath_);
}

void ReaderFixture::WriteConfig() {
  // The file is written whole each time and closed on return, so a reader that opens it next finds
  // every key.
  std::ofstream file(configPath_, std::ios::binary | std::ios::trunc);
  for (const auto& section : config_) {
    file << "[" << section.first << "]\n";
    for (const auto& key : section.second) file << key.first << "=" << key.second << "\n";
  }
}

void ReaderFixture::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

void ReaderFixture::SetDefaultAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaultAnswer_ = answer;
}

std::vector<MessageBoxCall> ReaderFixture::boxes() const {
  // The copy is made under the lock, so a test can go through it while handlers keep recording;
  // the other accessors do the same.
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> ReaderFixture::traces() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return traces_;
}

std::vector<LogRecord> ReaderFixture::logs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logs_;
}

std::vector<TranslateCall> ReaderFixture::translations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return translations_;
}

// Queued answers, the default answer and the simulator's journal are kept.
void ReaderFixture::ClearRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.clear();
  traces_.clear();
  logs_.clear();
  translations_.clear();
}
