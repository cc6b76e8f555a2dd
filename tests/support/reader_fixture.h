// The shared fixture for tests of the reader against the simulated reader.
//
// ReaderFixture gives each test: a fresh simulator (Simulator::Reset: the default reader on
// USB 1001), the host's settings at their defaults, a scratch directory as the process's
// current directory (restored afterwards), a device configuration file in it registered for
// device directory "sdt", recorders for message boxes (with scripted answers), trace lines,
// log records and translateCode calls, an empty record of used ports, and a TestableReader
// whose device directory is "sdt". The reader binds the stand-in vendor libraries through the
// module's own binding, from <program folder>/hardware/sdt/.
//
// TestableReader makes the reader's protected operations callable. Tests see the reader as a
// host or a subclass does: the last result through GetLastError (LastResultIs), the settings by
// what they make the reader do (the simulator's journal, the trace lines, a read's timing),
// the binding by the loaded stand-ins and by whether an operation reaches a vendor call
// (ReachesVendor, ReachesNoVendor). The units that hold a rule of their own (the binding, the
// port operations, the configuration, the port claims, the identity read's and readCard's
// steps, the head-file name) are tested on their own as well.
#ifndef CARDLINK_TESTS_SUPPORT_READER_FIXTURE_H_
#define CARDLINK_TESTS_SUPPORT_READER_FIXTURE_H_

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "plugin/cardlink_SDT.h"
#include "sim/sim.h"
#include "tests/support/strict_host.h"
#include "tests/support/test_support.h"

class TestableReader : public CCardReader_SDT {
 public:
  using CCardReader_SDT::CloseCardReader;
  using CCardReader_SDT::GetErrorInfo;
  using CCardReader_SDT::GetLastError;
  using CCardReader_SDT::GetPersonMsgA;
  using CCardReader_SDT::GetSAMIDA;
  using CCardReader_SDT::OpenCardReader;
  using CCardReader_SDT::ResetCardReader;
};

namespace testsupport {

// The folder in which the build puts the stand-in vendor libraries.
std::string StandinFolder();

// Whether `reader`'s last result is `code`, as a host or a subclass sees it: GetLastError gives
// the code's text. The comparison holds only when that text tells the code apart: no other code
// of the result-code table and no unknown code has it.
::testing::AssertionResult LastResultIs(TestableReader& reader, int code);

// Makes `code` the reader's last result the way a failing read does: the simulated reader
// answers the next SDT_ReadBaseMsg with `code`, and GetPersonMsgA finds the card on the
// reader's port, selects it and fails there. Needs bound entries and a card on the reader; a
// code that the read takes for success (144) makes no failure. The read's calls and its notice
// stay in the records.
::testing::AssertionResult MakeLastResult(TestableReader& reader, int code);

// Whether the reader reaches the vendor's libraries: the stand-ins are loaded and a SAM reset
// of port 1001 reaches the simulated reader.
::testing::AssertionResult ReachesVendor(TestableReader& reader);
// Whether it reaches none, as after a termination or a failed binding: no stand-in is loaded
// and a SAM reset of port 1001 fails without a call, the module's answer to a missing entry.
::testing::AssertionResult ReachesNoVendor(TestableReader& reader);

// A device directory <program folder>/hardware/<name>/ holding copies of the chosen
// stand-ins, removed with its contents when the object goes away. The name is made unique
// per process.
class StandinDeviceDir {
 public:
  StandinDeviceDir(const std::string& baseName, bool withSdtApi, bool withWltRS);
  ~StandinDeviceDir();
  StandinDeviceDir(const StandinDeviceDir&) = delete;
  StandinDeviceDir& operator=(const StandinDeviceDir&) = delete;
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }

 private:
  std::string name_;
  std::string path_;
};

// "SDT_ResetSAM(3,0)": an entry call as text, for readable comparisons of journals.
std::string CallText(const sdtsim::Call& call);
std::vector<std::string> JournalText();

}  // namespace testsupport

struct TranslateCall {
  std::string key;
  int number;
  std::string text;
};

// The fixture runs on our host unless a test puts the strict host in use
// (tests/support/strict_host.h); the host goes back to ours when the test ends.
class ReaderFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets one key of the device configuration file and writes the file anew.
  void SetConfig(const std::string& section, const std::string& key, const std::string& value);
  void SetConfig(const std::string& section, const std::string& key, int value);
  // Replaces the whole device configuration file with `content` (forgetting SetConfig keys).
  void WriteConfigFile(const std::string& content);
  // Removes the device configuration file.
  void RemoveConfigFile();
  const std::string& configPath() const { return configPath_; }
  const std::string& scratchPath() const { return scratch_.path(); }

  // Answers to the next questions, in order; after them, `defaultAnswer_`.
  void QueueAnswer(int answer);
  void SetDefaultAnswer(int answer);

  std::vector<MessageBoxCall> boxes() const;
  std::vector<std::string> traces() const;
  std::vector<LogRecord> logs() const;
  std::vector<TranslateCall> translations() const;
  void ClearRecords();

  // A fresh reader (the old one is destroyed first), device directory `dir`.
  void NewReader(const std::string& dir = "sdt");

  std::unique_ptr<TestableReader> reader;

 private:
  void WriteConfig();

  testsupport::ScratchDir scratch_;
  std::string previousDir_;
  std::string configPath_;
  std::map<std::string, std::map<std::string, std::string>> config_;

  mutable std::mutex mutex_;
  std::vector<MessageBoxCall> boxes_;
  std::deque<int> answers_;
  int defaultAnswer_ = 7;
  std::vector<std::string> traces_;
  std::vector<LogRecord> logs_;
  std::vector<TranslateCall> translations_;
};

#endif  // CARDLINK_TESTS_SUPPORT_READER_FIXTURE_H_
