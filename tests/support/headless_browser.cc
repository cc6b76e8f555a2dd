/*
 * Starts the browser as a child process with two pipes and exchanges NUL-terminated JSON messages
 * with it. Call is the one place that writes a command and waits for its answer; the other methods
 * build parameters and pick values out of the result. Open must succeed before Evaluate, WaitUntil
 * or Screenshot, because it obtains the session id that addresses the tab. Call uses the id
 * counter and the read buffer without a lock, so an object belongs to one thread at a time.
 */
#include "tests/support/headless_browser.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

using nlohmann::json;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Walks the colon-separated folders in order and returns the first executable match. For "/a:/b"
// it tries "/a/name", then "/b/name"; empty entries are skipped.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= folders.size()) {
    size_t end = folders.find(':', at);
    std::string folder =
        folders.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!folder.empty() && Executable(folder + "/" + name)) return folder + "/" + name;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string();
}

}  // namespace

std::string HeadlessBrowser::Find() {
  // The named program is returned without a check that it exists or can be run.
  if (const char* named = std::getenv("CARDLINK_CHROMIUM")) return named;
  for (const char* name : {"chromium", "chromium-browser"}) {
    std::string found = OnPath(name);
    if (!found.empty()) return found;
  }
  return std::string();
}

HeadlessBrowser::HeadlessBrowser(const std::string& program, const std::string& profileDir,
                                 const std::vector<std::string>& flags) {
  int in[2], out[2];
  // On an early return pid_ stays -1, so started() is false, Call returns null and the destructor
  // has nothing to do.
  if (program.empty() || pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<std::string> args = {program, "--headless", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking",
                                   "--disable-component-update", "--disable-sync",
                                   // a container's small /dev/shm would crash the renderer
                                   "--disable-dev-shm-usage", "--user-data-dir=" + profileDir,
                                   "--window-size=900,640", "--remote-debugging-pipe"};
  if (getuid() == 0) args.push_back("--no-sandbox");
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("about:blank");
  pid_ = fork();
  if (pid_ == 0) {
    // The browser reads commands on descriptor 3 and writes answers on 4.
    int commands = dup(in[0]);
    int answers = dup(out[1]);
    if (dup2(commands, 3) < 0 || dup2(answers, 4) < 0) _exit(127);
    // Drops what the child inherited from the test process, such as its copies of the parent's
    // pipe ends, which would otherwise hide the end of file when the parent closes its own.
    for (int fd = 5; fd < 1024; ++fd) close(fd);
    if (freopen("/dev/null", "w", stderr) == nullptr || freopen("/dev/null", "r", stdin) == nullptr)
      _exit(127);
    std::vector<char*> argv;
    // The pointers refer into args, which must stay unchanged until execv has replaced the
    // process.
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed; _exit skips the exit handlers and stream flushing that belong
    // to the parent.
    _exit(127);
  }
  // The parent gives up the child's ends; if it kept the write end of the answer pipe, read would
  // never report that the browser has gone.
  close(in[0]);
  close(out[1]);
  toBrowser_ = in[1];
  fromBrowser_ = out[0];
  if (pid_ < 0) {
    close(toBrowser_);
    close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
  }
}

HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ <= 0) return;
  Call("Browser.close", json::object(), false);
  close(toBrowser_);
  close(fromBrowser_);
  // Allows about 5 seconds (100 waits of 50 ms) for an orderly exit before the kill; either way
  // waitpid collects the child, so no zombie is left.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool HeadlessBrowser::SetPermission(const std::string& origin, const std::string& name,
                                    const std::string& setting) {
  json answer =
      Call("Browser.setPermission",
           {{"origin", origin}, {"permission", {{"name", name}}}, {"setting", setting}}, false);
  // Call gives null for an answer without a result, so a refusal fails the object test, while an
  // empty result object counts as success.
  return answer.is_object() && !answer.contains("error");
}

// Returns the "result" member of the answer with the same id, or null on an error answer, a broken
// pipe or after about 30 seconds.
json HeadlessBrowser::Call(const std::string& method, json params, bool inTab) {
  if (pid_ <= 0) return json();
  int id = nextId_++;
  json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (inTab) message["sessionId"] = session_;
  std::string text = message.dump();
  text.push_back('\0');
  // A pipe may accept only part of a long message, so the rest is written in further rounds.
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = write(toBrowser_, text.data() + sent, text.size() - sent);
    if (n <= 0) return json();
    sent += static_cast<size_t>(n);
  }
  // Answers and events come NUL-terminated; events are skipped.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t end;
    while ((end = buffered_.find('\0')) != std::string::npos) {
      // With exceptions switched off, malformed text yields a value that is not an object and is
      // skipped.
      json answer = json::parse(buffered_.substr(0, end), nullptr, false);
      buffered_.erase(0, end + 1);
      // Ids start at 1, so an event, which has none and reads as 0, never matches. A late answer
      // to an earlier call that timed out is dropped here too.
      if (answer.is_object() && answer.value("id", 0) == id) {
        return answer.contains("result") ? answer["result"] : json();
      }
    }
    pollfd ready = {fromBrowser_, POLLIN, 0};
    // Waiting at most a second at a time lets the loop look at the deadline again while the
    // browser is silent.
    if (poll(&ready, 1, 1000) <= 0) continue;
    char chunk[65536];
    ssize_t n = read(fromBrowser_, chunk, sizeof chunk);
    if (n <= 0) return json();
    buffered_.append(chunk, static_cast<size_t>(n));
  }
  return json();
}

bool HeadlessBrowser::Open(const std::string& url) {
  json target = Call("Target.createTarget", {{"url", url}}, false);
  if (!target.contains("targetId")) return false;
  // The flat mode lets commands for the tab travel over the same pipe, marked only by the
  // sessionId that Call adds.
  json attached =
      Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
  if (!attached.contains("sessionId")) return false;
  session_ = attached["sessionId"];
  // Success means the tab is attached, not that the page has loaded; use WaitUntil for its
  // content.
  return true;
}

std::string HeadlessBrowser::Evaluate(const std::string& expression) {
  json result =
      Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, true);
  // An expression that gives undefined has no "value" and ends up as the empty string, like a
  // failed call.
  if (!result.contains("result") || !result["result"].contains("value")) return std::string();
  const json& value = result["result"]["value"];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Evaluates at least once, even with a zero timeout. The time is checked only between evaluations,
// so a slow answer can overrun it.
bool HeadlessBrowser::WaitUntil(const std::string& expression, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (Evaluate(expression) == "true") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string HeadlessBrowser::Screenshot(int width, int height) {
  // A scale factor of 1 makes one CSS pixel one image pixel. The override stays on the tab after
  // the screenshot.
  Call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, true);
  json shot = Call("Page.captureScreenshot", {{"format", "png"}}, true);
  return shot.value("data", "");
}

}  // namespace testsupport
