// Signal handlers: acknowledge at once, end gracefully, and a second signal ends at once.
#include "session/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "platform/waits.h"

#if defined(_WIN32)
#include <io.h>
#endif

namespace cardlink {
namespace {

volatile sig_atomic_t g_signal = 0;

// Paths removed by a forced exit; fixed buffers, as the handler may only read them.
char g_temporaryFile[4096] = {0};
char g_temporaryFolder[4096] = {0};

// The acknowledgements in the run's language, once SetSignalTexts has made them; English
// before. Switched by one lock-free pointer store, so that the handler never reads half a text.
char g_endingText[1024] = {0};
char g_endedText[1024] = {0};
char g_endingAfterReadText[1024] = {0};
std::atomic<const char*> g_ending{
    "\ncardlink: interrupted; the reader ends its current call and the rest of its read without "
    "waiting, then the tool ends (again: end at once)\n"};
std::atomic<const char*> g_ended{"\ncardlink: ended at once\n"};
// Where the module's waits could not be routed (platform/waits.h), its read runs to its end:
// what the first signal then does, said at once.
std::atomic<const char*> g_endingAfterRead{
    "\ncardlink: interrupted; ending when the reader's current read is done (again: end at "
    "once)\n"};
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads the pointers");

void Store(char (&buffer)[1024], std::atomic<const char*>* pointer, const std::string& text) {
  if (text.empty()) {
    pointer->store("");  // no line; the handler never reads a buffer being written
    return;
  }
  std::string line = "\ncardlink: " + text + "\n";
  if (line.size() >= sizeof buffer || pointer->load() == buffer) return;
  std::memcpy(buffer, line.c_str(), line.size() + 1);
  pointer->store(buffer);
}

void WriteStderr(const char* text) {
#if defined(_WIN32)
  _write(2, text, static_cast<unsigned>(std::strlen(text)));
#else
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
#endif
}

void OnSignal(int number) {
  if (g_signal != 0) {
    // The second signal: only async-signal-safe calls from here on.
    if (g_temporaryFile[0] != '\0') unlink(g_temporaryFile);
    if (g_temporaryFolder[0] != '\0') rmdir(g_temporaryFolder);
    WriteStderr(g_ended.load());
    _exit(128 + number);
  }
  g_signal = number;
  // The reader's remaining waits end now; its current vendor call and the steps left in its
  // read still run, without waiting, and the tool then terminates the reader.
  platform::EndWaits();
  WriteStderr(platform::ModuleWaitsFollowEndWaits() ? g_ending.load() : g_endingAfterRead.load());
#if defined(_WIN32)
  // The C runtime resets the handler before calling it.
  std::signal(number, OnSignal);
#endif
}

}  // namespace

void InstallSignalHandlers() {
#if defined(_WIN32)
  for (int number : {SIGINT, SIGTERM, SIGBREAK}) std::signal(number, OnSignal);
#else
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question waiting for input gives up
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file beyond the size limit (ulimit -f) is a write that fails with its code, so that the
  // module reports the photo file it could not write, rather than the tool dying mid-read.
  sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

void SetSignalTexts(const std::string& ending, const std::string& endingAfterRead,
                    const std::string& ended) {
  Store(g_endingText, &g_ending, ending);
  Store(g_endingAfterReadText, &g_endingAfterRead, endingAfterRead);
  Store(g_endedText, &g_ended, ended);
}

int PendingSignal() { return g_signal; }

std::string SignalName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#if defined(_WIN32)
    case SIGBREAK:
      return "SIGBREAK";
#else
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
#endif
    default:
      return "signal " + std::to_string(number);
  }
}

void PauseInterruptibly(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (g_signal == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void RegisterTemporary(const std::string& file, const std::string& folder) {
  // Cleared first, so that the handler never sees half a path.
  g_temporaryFile[0] = '\0';
  g_temporaryFolder[0] = '\0';
  if (file.size() < sizeof g_temporaryFile && folder.size() < sizeof g_temporaryFolder) {
    std::memcpy(g_temporaryFolder + 1, folder.c_str() + (folder.empty() ? 0 : 1),
                folder.empty() ? 0 : folder.size());
    std::memcpy(g_temporaryFile + 1, file.c_str() + (file.empty() ? 0 : 1),
                file.empty() ? 0 : file.size());
    // The first bytes last: a path becomes visible only when complete.
    if (!folder.empty()) g_temporaryFolder[0] = folder[0];
    if (!file.empty()) g_temporaryFile[0] = file[0];
  }
}

}  // namespace cardlink
