// ServeProcess: `cardlink serve` run as its own process from a copy of the program folder, on
// the simulated reader, for the tests that need the whole program: a browser's pages, hostile
// clients, signals, a second instance. Its log (stderr) goes to a file.
#ifndef CARDLINK_TESTS_SUPPORT_SERVE_PROCESS_H_
#define CARDLINK_TESTS_SUPPORT_SERVE_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class ServeProcess {
 public:
  // The program folder `dist` (a copy the test may change), the log file to write.
  ServeProcess(std::string dist, std::string logFile);
  ~ServeProcess();  // kills the service if it still runs

  // Starts `cardlink serve ARGS` (--listen 127.0.0.1:0 unless ARGS name one) in the program
  // folder and waits for its "listening on" line; the port, or 0 when it did not start (then
  // exitCode() tells how it ended).
  int Start(const std::vector<std::string>& args);
  // Sends SIGTERM and waits; the exit status (-1 for a signal's end), and in *took the time
  // the process took to end.
  int Stop(std::chrono::milliseconds* took = nullptr);
  // Sends `number` to the service.
  void Signal(int number) const;
  // Waits up to `timeout` for the service to end; its exit status (-1 for a signal's end, -2
  // when it still runs), and in *took the time waited.
  int Wait(std::chrono::milliseconds timeout, std::chrono::milliseconds* took = nullptr);
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  int exitCode() const { return exitCode_; }
  std::string Log() const;

  // What /proc says of the process now: resident memory and its peak, in KB, and threads.
  struct Usage {
    long rssKb = 0;
    long peakKb = 0;
    long threads = 0;
  };
  Usage Measure() const;

 private:
  std::string dist_;
  std::string log_;
  pid_t pid_ = 0;
  int port_ = 0;
  int exitCode_ = -1;
};

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_SERVE_PROCESS_H_
