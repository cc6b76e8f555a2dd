#include "tests/support/serve_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

ServeProcess::ServeProcess(std::string dist, std::string logFile)
    : dist_(std::move(dist)), log_(std::move(logFile)) {}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string ServeProcess::Log() const { return ReadText(log_); }

int ServeProcess::Start(const std::vector<std::string>& args) {
  std::string tool = dist_ + "/cardlink";
  std::vector<std::string> argv = {tool, "serve"};
  bool listen = false;
  for (const std::string& arg : args) listen = listen || arg == "--listen";
  // Port 0 lets the system choose a free port, which is why the real one must be read from the
  // log.
  if (!listen) argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
  argv.insert(argv.end(), args.begin(), args.end());
  // A service started before left its own log: its address is not this one's.
  std::remove(log_.c_str());
  pid_ = fork();
  if (pid_ == 0) {
    // The tool and log paths are used again after this change of directory, so both should be
    // absolute. _exit ends the child without running the exit handlers it inherited from the test
    // program.
    if (chdir(dist_.c_str()) != 0) _exit(127);
    FILE* log = std::freopen(log_.c_str(), "w", stderr);
    if (log == nullptr || std::freopen("/dev/null", "r", stdin) == nullptr) _exit(127);
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(&arg[0]);
    // execv finds the end of the arguments by this null pointer.
    raw.push_back(nullptr);
    execv(tool.c_str(), raw.data());
    _exit(127);
  }
  // The log line says where it listens, in the service's language.
  std::regex listening("http://127\\.0\\.0\\.1:([0-9]+)/");
  // 400 rounds of 25 ms wait about ten seconds. After that the result is 0 but pid_ stays set, so
  // the child can still be stopped.
  for (int i = 0; i < 400; ++i) {
    std::smatch match;
    std::string text = Log();
    // The pattern demands the slash after the digits, so a half-written line cannot yield a
    // shortened port.
    if (std::regex_search(text, match, listening)) return port_ = std::stoi(match[1]);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return 0;
}

int ServeProcess::Stop(std::chrono::milliseconds* took) {
  if (pid_ <= 0) return -1;
  auto asked = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits without a limit: a service that ignores SIGTERM blocks the test here.
  waitpid(pid_, &status, 0);
  if (took != nullptr) {
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  asked);
  }
  pid_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServeProcess::Signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

int ServeProcess::Wait(std::chrono::milliseconds timeout, std::chrono::milliseconds* took) {
  if (pid_ <= 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - start < timeout) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (took != nullptr) {
    *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
  }
  if (ended != pid_) return -2;
  pid_ = 0;
  return exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServeProcess::Usage ServeProcess::Measure() const {
  Usage usage;
  std::istringstream status(ReadText("/proc/" + std::to_string(pid_) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    // Takes the label and the number after it; a line without a number leaves 0. If the file
    // cannot be read, all figures stay 0.
    fields >> key >> value;
    if (key == "VmRSS:") usage.rssKb = value;
    if (key == "VmHWM:") usage.peakKb = value;
    if (key == "Threads:") usage.threads = value;
  }
  return usage;
}

}  // namespace testsupport
