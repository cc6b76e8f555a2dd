// HeadlessBrowser: headless Chromium driven over its DevTools pipe, for the browser tests.
//
// Chromium runs as a child process with a fresh profile folder and the flags that keep it
// from reaching the network on its own (--disable-background-networking and the like);
// --no-sandbox only when running as root, where the sandbox cannot start. Each Open() loads a
// page in a new tab; Evaluate() runs an expression there and gives its value as text, so a
// test can wait for what a page shows while it keeps streams open (which a one-shot
// --dump-dom cannot: it waits for the network to go quiet).
#ifndef CARDLINK_TESTS_SUPPORT_HEADLESS_BROWSER_H_
#define CARDLINK_TESTS_SUPPORT_HEADLESS_BROWSER_H_

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

class HeadlessBrowser {
 public:
  // The browser: CARDLINK_CHROMIUM, else chromium (or chromium-browser) on PATH; empty if
  // none.
  static std::string Find();

  // Starts `program` with its profile under `profileDir`. started() tells whether it did.
  // `flags` go to the browser's command line beside its own.
  HeadlessBrowser(const std::string& program, const std::string& profileDir,
                  const std::vector<std::string>& flags = {});
  ~HeadlessBrowser();  // closes the browser and waits for it
  bool started() const { return pid_ > 0; }

  // Opens `url` in a new tab and makes it the tab that Evaluate and Screenshot use.
  bool Open(const std::string& url);
  // The value of `expression` in the tab, as a string (JSON for what is not a string); empty
  // on failure.
  std::string Evaluate(const std::string& expression);
  // Evaluates `expression` until it is "true" or `timeout` passes.
  bool WaitUntil(const std::string& expression, std::chrono::milliseconds timeout);
  // Sets a permission for `origin` (Browser.setPermission: `name` as the Permissions API
  // spells it, `setting` "granted", "denied" or "prompt"). False when the browser refused.
  bool SetPermission(const std::string& origin, const std::string& name,
                     const std::string& setting);
  // A PNG of the tab's viewport, width x height CSS pixels.
  std::string Screenshot(int width, int height);

 private:
  nlohmann::json Call(const std::string& method, nlohmann::json params, bool inTab);

  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int nextId_ = 1;
  std::string buffered_;
  std::string session_;
};

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_HEADLESS_BROWSER_H_
