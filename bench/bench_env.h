// The setting of every benchmark: a reader of the module against the simulated reader, with
// the host's seams turned into no-ops so that only the module and the host services it calls
// are measured.
//
// BenchEnvironment resets the simulator (the default reader with the default card on USB
// 1001), puts the host's settings back to their defaults, makes a scratch directory the
// process's current directory (restored afterwards), writes a device configuration file for
// device directory "sdt" with every configured wait at 0 (try-find-card-delay 0, read-delay 0;
// no reset, no open-when-each-read, the read notification at its default: on), and answers
// every message box at once without showing it: notices with 1, questions with 6 (yes, so
// that the initialisation's questions are asked every time, the costlier case). Trace lines
// and log records are dropped. The reader binds the stand-in vendor libraries from
// <program folder>/hardware/sdt/.
#ifndef CARDLINK_BENCH_BENCH_ENV_H_
#define CARDLINK_BENCH_BENCH_ENV_H_

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/reader_fixture.h"
#include "tests/support/test_support.h"

namespace bench {

class BenchEnvironment {
 public:
  BenchEnvironment();
  ~BenchEnvironment();
  BenchEnvironment(const BenchEnvironment&) = delete;
  BenchEnvironment& operator=(const BenchEnvironment&) = delete;

  TestableReader& reader() { return *reader_; }
  const std::string& scratchPath() const { return scratch_.path(); }
  // Message boxes answered since construction.
  long messageBoxes() const { return boxes_->load(); }

 private:
  testsupport::ScratchDir scratch_;
  std::string previousDir_;
  std::shared_ptr<std::atomic<long>> boxes_;
  std::unique_ptr<TestableReader> reader_;
};

}  // namespace bench

#endif  // CARDLINK_BENCH_BENCH_ENV_H_
