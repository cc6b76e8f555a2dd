// `cardlink serve` in a real browser: the program folder copied to a scratch folder, the
// service run there as its own process on the simulated reader, and headless Chromium
// (Debian's chromium, found on PATH or named by CARDLINK_CHROMIUM) loading
//  - the service's own page, which shows the card from the event stream, and
//  - an integrator's page served from other loopback ports, which reads a card through the
//    API: once from an origin on the allow-list, once from one that is not.
// What each page got is taken from its DOM as the browser holds it. The hosted pages are the
// page example of docs/serve.md, made public to the browser (--ip-address-space-overrides) as a
// page of a public site is, once with the local-network permission granted and once denied. With
// CARDLINK_SCREENSHOTS naming a folder, the own page's screenshots are written there (docs/ holds
// the ones the documents show).
#include <httplib.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "tests/support/headless_browser.h"
#include "tests/support/serve_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kIdNumber[] = "110105199003071239";
const char kName[] = "陈思远";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The integrator's page: the page example, reading through the API of the service on
// `servicePort`. The JSON content type makes the browser send a preflight first.
std::string IntegratorPage(int servicePort) {
  return R"(<!DOCTYPE html><meta charset="utf-8"><title>check-in</title>
<p id="out">waiting</p><img id="photo">
<script>
const out = document.getElementById('out');
const photo = document.getElementById('photo');
fetch('http://127.0.0.1:)" +
         std::to_string(servicePort) + R"(/api/v1/read', {method: 'POST',
    headers: {'Content-Type': 'application/json'}, body: '{}'})
  .then(response => response.json())
  .then(doc => {
    out.textContent = 'read ' + doc.fields[4];
    photo.onload = () => photo.dataset.decoded = photo.naturalWidth + 'x' + photo.naturalHeight;
    photo.src = 'data:image/png;base64,' + doc.photo.png;
  })
  .catch(error => { out.textContent = 'refused ' + error.name; });
</script>)";
}

// The example for pages in docs/serve.md (the ```js block that begins with `const service`),
// calling the service on `servicePort`, and a few lines that show in the page what it got.
std::string PageExample(int servicePort) {
  std::string doc = ReadFile(CARDLINK_SERVE_DOC);
  size_t begin = doc.find("```js\nconst service = 'http://127.0.0.1:18089';");
  size_t end = doc.find("```\n", begin + 5);
  if (begin == std::string::npos || end == std::string::npos) return "";
  std::string example = doc.substr(begin + 6, end - begin - 6);
  example.replace(example.find("18089"), 5, std::to_string(servicePort));
  return R"(<!DOCTYPE html><meta charset="utf-8"><title>hosted</title>
<p id="out">waiting</p><p id="events"></p><script>
)" + example +
         R"(
readCard().then(card => { out.textContent = 'read ' + card.idNumber; })
  .catch(error => { out.textContent = 'failed ' + error.message; });
listen(kind => { document.getElementById('events').textContent += kind + ' '; });
</script>)";
}

// A PNG that libpng decodes fully, by its size; 0 x 0 when it does not decode.
std::pair<int, int> PngSize(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {0, 0};
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  bool ok = png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr) != 0;
  png_image_free(&image);
  return ok ? std::pair<int, int>(image.width, image.height) : std::pair<int, int>(0, 0);
}

std::string Base64Decode(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    size_t value = alphabet.find(c);
    if (value == std::string::npos) break;  // padding
    buffer = buffer << 6 | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>(buffer >> bits & 0xFF));
    }
  }
  return bytes;
}

class ServeBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = testsupport::HeadlessBrowser::Find();
    ASSERT_FALSE(chromium_.empty())
        << "no chromium on PATH (make deps installs Debian's chromium; CARDLINK_CHROMIUM "
           "names another)";
    dist_ = fs::path(scratch_.path()) / "cardlink";
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    fs::remove(dist_ / "hardware/sdt/sim.ini");
    fs::remove_all(dist_ / "img");
    // The service speaks the locale's language: without one, Chinese.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
  }

  void TearDown() override {
    for (auto& page : pages_) page->stop();
    for (auto& thread : pageThreads_) thread.join();
  }

  // A server for the integrator's page, bound to a free loopback port; returns the port.
  int BindPage() {
    auto server = std::make_shared<httplib::Server>();
    int port = server->bind_to_any_port("127.0.0.1");
    pages_.push_back(server);
    return port;
  }

  // Every bound page server serves `html`.
  void ServePages(const std::string& html) {
    for (auto& server : pages_) {
      server->Get("/", [html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
      });
      pageThreads_.emplace_back([server] { server->listen_after_bind(); });
    }
  }

  // `cardlink sim ARGS` in the program folder: what the simulated reader holds next.
  void Sim(const std::string& args) {
    std::string command = "cd '" + dist_.string() + "' && ./cardlink sim " + args + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << args;
  }

  // Starts `cardlink serve ARGS` in the program folder; returns the port it listens on.
  int StartService(const std::vector<std::string>& args) {
    int port = service_.Start(args);
    if (port == 0) ADD_FAILURE() << "the service did not start:\n" << service_.Log();
    return port;
  }

  // Ends the service with SIGTERM; its exit status.
  int StopService() { return service_.Stop(); }

  // Writes a screenshot of the browser's tab to $CARDLINK_SCREENSHOTS/name, when it is set.
  static void KeepScreenshot(testsupport::HeadlessBrowser& browser, const std::string& name) {
    const char* folder = std::getenv("CARDLINK_SCREENSHOTS");
    if (folder == nullptr) return;
    std::ofstream(fs::path(folder) / name, std::ios::binary)
        << Base64Decode(browser.Screenshot(720, 540));
  }

  testsupport::ScratchDir scratch_;
  std::string chromium_;
  fs::path dist_;
  fs::path log_ = fs::path(scratch_.path()) / "serve.log";
  testsupport::ServeProcess service_{(fs::path(scratch_.path()) / "cardlink").string(),
                                     log_.string()};
  std::vector<std::shared_ptr<httplib::Server>> pages_;
  std::vector<std::thread> pageThreads_;
};

TEST_F(ServeBrowserTest, OwnPageAndPagesOfAllowedAndRefusedOrigins) {
  int allowedPort = BindPage();
  int refusedPort = BindPage();
  std::string allowed = "http://127.0.0.1:" + std::to_string(allowedPort);
  int port = StartService({"--allow-origin", allowed});
  ASSERT_GT(port, 0);
  // Both pages call this service; only the first origin is on the allow-list.
  ServePages(IntegratorPage(port));

  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  const std::string dom = "document.documentElement.outerHTML";

  // The own page: status, the holder's fields and the photo, from the event stream.
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_TRUE(
      browser.WaitUntil("document.getElementById('photo').complete && "
                        "document.getElementById('photo').naturalWidth > 0",
                        20s))
      << browser.Evaluate(dom);
  std::string own = browser.Evaluate(dom);
  EXPECT_NE(own.find("读卡器已连接，端口 1001"), std::string::npos) << own;
  EXPECT_NE(own.find("模拟读卡器"), std::string::npos) << own;
  EXPECT_NE(own.find(kName), std::string::npos) << own;
  EXPECT_NE(own.find(kIdNumber), std::string::npos) << own;
  std::smatch photo;
  ASSERT_TRUE(std::regex_search(own, photo, std::regex("data:image/png;base64,([A-Za-z0-9+/=]+)")))
      << own;
  EXPECT_EQ(PngSize(Base64Decode(photo[1])), std::make_pair(102, 126));
  EXPECT_EQ(browser.Evaluate("document.getElementById('photo').naturalWidth + 'x' + "
                             "document.getElementById('photo').naturalHeight"),
            "102x126");

  // The page of the allowed origin read the card and the browser decoded its photo.
  const std::string settled = "document.getElementById('out').textContent != 'waiting'";
  ASSERT_TRUE(browser.Open(allowed + "/"));
  EXPECT_TRUE(
      browser.WaitUntil("document.getElementById('photo').dataset.decoded !== undefined", 20s));
  std::string fromAllowed = browser.Evaluate(dom);
  EXPECT_NE(fromAllowed.find(std::string("read ") + kIdNumber), std::string::npos) << fromAllowed;
  EXPECT_NE(fromAllowed.find("data-decoded=\"102x126\""), std::string::npos) << fromAllowed;

  // The page of the other origin got nothing: the browser refused it the answer.
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(refusedPort) + "/"));
  EXPECT_TRUE(browser.WaitUntil(settled, 20s));
  std::string fromRefused = browser.Evaluate(dom);
  EXPECT_NE(fromRefused.find("refused TypeError"), std::string::npos) << fromRefused;
  EXPECT_EQ(fromRefused.find(kIdNumber), std::string::npos) << fromRefused;

  // SIGTERM ends the service cleanly, and its log holds no card data.
  EXPECT_EQ(StopService(), 0);
  std::string log = ReadFile(log_);
  EXPECT_NE(log.find("已停止，读卡器已终止"), std::string::npos) << log;
  EXPECT_NE(
      log.find("OPTIONS /api/v1/read 403 origin http://127.0.0.1:" + std::to_string(refusedPort)),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find(kIdNumber), std::string::npos) << log;
  EXPECT_EQ(log.find(kName), std::string::npos) << log;
}

}  // namespace

namespace {

// Pages of public sites reach the service once the browser's local-network permission is
// granted; denied, they fail at once and tell that it was the browser, and the service never
// sees a request of theirs.
TEST_F(ServeBrowserTest, HostedPagesWithTheLocalNetworkPermissionGrantedAndDenied) {
  int grantedPort = BindPage();
  int deniedPort = BindPage();
  std::string granted = "http://127.0.0.1:" + std::to_string(grantedPort);
  std::string denied = "http://127.0.0.1:" + std::to_string(deniedPort);
  int port = StartService({"--allow-origin", granted, "--allow-origin", denied});
  ASSERT_GT(port, 0);
  std::string page = PageExample(port);
  ASSERT_FALSE(page.empty()) << "no example for pages in docs/serve.md";
  ServePages(page);
  testsupport::HeadlessBrowser browser(
      chromium_, scratch_.path() + "/profile",
      {"--ip-address-space-overrides=127.0.0.1:" + std::to_string(grantedPort) +
       "=public,127.0.0.1:" + std::to_string(deniedPort) + "=public"});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.SetPermission(granted, "loopback-network", "granted"));
  ASSERT_TRUE(browser.SetPermission(denied, "loopback-network", "denied"));
  const std::string out = "document.getElementById('out').textContent";
  const std::string events = "document.getElementById('events').textContent";

  ASSERT_TRUE(browser.Open(granted + "/"));
  EXPECT_TRUE(browser.WaitUntil(out + " != 'waiting' && " + events + ".includes('card')", 20s));
  EXPECT_EQ(browser.Evaluate(out), std::string("read ") + kIdNumber);
  EXPECT_NE(browser.Evaluate(events).find("status card"), std::string::npos)
      << "told the state at once: " << browser.Evaluate(events);

  ASSERT_TRUE(browser.Open(denied + "/"));
  EXPECT_TRUE(browser.WaitUntil(out + " != 'waiting' && " + events + " != ''", 20s));
  EXPECT_EQ(browser.Evaluate(out), "failed blocked-by-browser");
  EXPECT_EQ(browser.Evaluate(events), "blocked-by-browser ");

  EXPECT_EQ(StopService(), 0);
  std::string log = ReadFile(log_);
  EXPECT_NE(log.find("POST /api/v1/read 200 origin " + granted), std::string::npos) << log;
  EXPECT_EQ(log.find("origin " + denied), std::string::npos) << log;
}

// The own page tells what lies on the reader: at once after a reload and in a second tab,
// the new holder after a swap, a refused card with its reason, and an empty reader.
TEST_F(ServeBrowserTest, OwnPageShowsTheCardOnTheReaderAndEachChange) {
  int port = StartService({});
  ASSERT_GT(port, 0);
  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  const std::string fields = "document.getElementById('fields').textContent";
  const std::string shown = fields + ".includes('" + kIdNumber + "')";
  ASSERT_TRUE(browser.Open(url));
  ASSERT_TRUE(browser.WaitUntil(shown, 20s));

  // A reload, then a second tab beside the first: the card within a second of the page's
  // start (performance.now() counts from it).
  const std::string sinceStart = "Math.round(performance.now())";
  ASSERT_EQ(browser.Evaluate("location.reload(), 'reloading'"), "reloading");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(browser.WaitUntil(shown, 3s));
  int reloaded = std::stoi("0" + browser.Evaluate(sinceStart));
  EXPECT_LT(reloaded, 1000) << "ms from the reload to the card";
  ASSERT_TRUE(browser.Open(url));
  EXPECT_TRUE(browser.WaitUntil(shown, 3s));
  int secondTab = std::stoi("0" + browser.Evaluate(sinceStart));
  EXPECT_LT(secondTab, 1000) << "ms from the second tab's start to the card";
  std::printf("card shown %d ms after a reload, %d ms after a second tab opened\n", reloaded,
              secondTab);

  // Another card in place of the first: the new holder.
  Sim("card no-additional");
  EXPECT_TRUE(browser.WaitUntil(fields + ".includes('110108198506122469')", 5s))
      << browser.Evaluate(fields);
  EXPECT_EQ(browser.Evaluate(shown), "false");
  // A card the reader cannot read: the reason, no holder.
  const std::string hint = "document.getElementById('hint')";
  Sim("card foreign-2023");
  EXPECT_TRUE(browser.WaitUntil(hint + ".dataset.reason == 'card-type-unsupported'", 5s))
      << browser.Evaluate(hint + ".textContent");
  // What the reader said of this card, as the tool says it.
  EXPECT_EQ(browser.Evaluate(hint + ".textContent"),
            "这张证件无法在此读取：不支持2023年版外国人永久居留身份证。");
  EXPECT_EQ(browser.Evaluate(fields), "");
  // Taken away.
  Sim("card none");
  EXPECT_TRUE(browser.WaitUntil(hint + ".textContent == '请将证件放在读卡器上。'", 5s))
      << browser.Evaluate(hint + ".textContent");
  EXPECT_EQ(StopService(), 0);
}

// A page left open stays connected with the shipped settings: over three keep-alive periods
// its status never turns red and its stream is never opened again.
TEST_F(ServeBrowserTest, OwnPageStaysConnectedWhileItIsOpen) {
  int port = StartService({});
  ASSERT_GT(port, 0);
  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  const std::string fields = "document.getElementById('fields').textContent";
  ASSERT_TRUE(browser.WaitUntil(fields + ".includes('" + kIdNumber + "')", 20s));
  // Every class the status line takes from now on, and what the hint says then.
  ASSERT_EQ(browser.Evaluate(R"(
      window.statusSeen = [];
      new MutationObserver(() => {
        const line = document.getElementById('status');
        window.statusSeen.push(line.className + ': ' + line.textContent);
      }).observe(document.getElementById('status'),
                 {attributes: true, childList: true, characterData: true, subtree: true});
      'watching')"),
            "watching");
  std::this_thread::sleep_for(32s);
  std::string seen = browser.Evaluate("JSON.stringify(window.statusSeen)");
  EXPECT_EQ(seen.find("down"), std::string::npos) << seen;
  EXPECT_EQ(browser.Evaluate("document.getElementById('status').className"), "status ok");
  EXPECT_EQ(browser.Evaluate(fields + ".includes('" + kIdNumber + "')"), "true");
  EXPECT_EQ(StopService(), 0);
  std::string log = ReadFile(log_);
  size_t streams = 0;
  for (size_t at = log.find("GET /api/v1/events 200"); at != std::string::npos;
       at = log.find("GET /api/v1/events 200", at + 1)) {
    ++streams;
  }
  EXPECT_EQ(streams, 1u) << log;
}

TEST_F(ServeBrowserTest, OwnPageShowsOtherCardTypesByTheirNamedFields) {
  Sim("card permit");
  int port = StartService({});
  ASSERT_GT(port, 0);
  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_TRUE(browser.WaitUntil("document.getElementById('photo').naturalWidth > 0", 20s));
  std::string rows = browser.Evaluate("document.getElementById('fields').innerText");
  EXPECT_NE(rows.find("通行证号码\tH12345678"), std::string::npos) << rows;
  EXPECT_NE(rows.find("签发次数\t01"), std::string::npos) << rows;
  // The labels of the resident card's fields, the same for the permit's.
  EXPECT_NE(rows.find("公民身份号码\t810000198802290028"), std::string::npos) << rows;
  EXPECT_NE(rows.find("有效期起始\t2023年3月1日（20230301）"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("民族"), std::string::npos) << rows;
  // The kind, then the fields in the order cardlink read prints them: one definition.
  const std::string labels =
      "Array.from(document.querySelectorAll('#fields tr')).map(r => r.cells[0].textContent)"
      ".join('|')";
  EXPECT_EQ(browser.Evaluate(labels),
            "证件|姓名|性别|出生日期|公民身份号码|住址|签发机关|有效期起始|有效期截止|通行证号码|"
            "签发次数|所属地区|年龄");
  EXPECT_NE(rows.find("证件\t港澳台居民居住证"), std::string::npos) << rows;
  Sim("card foreign-2017");
  ASSERT_TRUE(browser.WaitUntil(
      "document.getElementById('fields').innerText.includes('GBR110079061002')", 5s));
  EXPECT_EQ(browser.Evaluate(labels),
            "证件|中文姓名|性别|出生日期|证件号码|有效期起始|有效期截止|英文姓名|国籍|证件版本|"
            "签发机关代码|年龄");
  EXPECT_NE(browser.Evaluate("document.getElementById('fields').innerText")
                .find("证件\t外国人永久居留身份证（2017年版）"),
            std::string::npos);
  EXPECT_EQ(StopService(), 0);
}

// A card that fails a check: the page says so above the card, with the verdict's word, and
// shows the place the number names, the holder's age and the card's dates as dates; a card
// that passes them all shows no checks.
TEST_F(ServeBrowserTest, OwnPageShowsTheChecksThatAreNotOkAndTheRegion) {
  setenv("CARDLINK_TODAY", "20270103", 1);
  Sim("card expired");
  int port = StartService({});
  unsetenv("CARDLINK_TODAY");
  ASSERT_GT(port, 0);
  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  const std::string fields = "document.getElementById('fields').innerText";
  ASSERT_TRUE(browser.WaitUntil(fields + ".includes('11010819980520002X')", 20s))
      << browser.Evaluate("document.body.innerText");
  const std::string checks = "document.getElementById('checks')";
  EXPECT_EQ(browser.Evaluate(checks + ".hidden"), "false");
  EXPECT_EQ(browser.Evaluate(checks + ".className"), "checks failed");
  EXPECT_EQ(browser.Evaluate("document.getElementById('checkList').innerText"),
            "未通过 证件已过期：有效期至2026年5月20日，已过期228天。");
  EXPECT_EQ(browser.Evaluate("document.querySelector('#checkList li').dataset.check"), "expiry");
  const std::string rows = browser.Evaluate(fields);
  for (const char* shown :
       {"所属地区\t北京市海淀区", "年龄\t28岁", "出生日期\t1998年5月20日（19980520）",
        "有效期截止\t2026年5月20日（20260520）"}) {
    EXPECT_NE(rows.find(shown), std::string::npos) << shown << "\n" << rows;
  }
  KeepScreenshot(browser, "serve-page-checks.png");
  // The default card passes every check: no checks shown.
  Sim("card default");
  EXPECT_TRUE(browser.WaitUntil(fields + ".includes('110105199003071239')", 5s));
  EXPECT_EQ(browser.Evaluate(checks + ".hidden"), "true");
  EXPECT_NE(browser.Evaluate(fields).find("所属地区\t北京市朝阳区"), std::string::npos);
  EXPECT_EQ(StopService(), 0);
}

// The page speaks the service's language, whatever the browser asks for: Chinese by default,
// English with --lang en or an English locale; the field labels are the text output's. With no
// reader the page asks for the reader, not for a card.
TEST_F(ServeBrowserTest, OwnPageSpeaksTheServicesLanguage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* locale;  // LANG for the service, or nullptr
    const char* screenshot;
    std::vector<std::string> shown;  // in the page's text
    const char* htmlLang;
  };
  const Case cases[] = {
      {"Chinese, the default",
       {},
       nullptr,
       "serve-page.png",
       {"读卡器已连接，端口 1001", "已读取证件。", "姓名\t陈思远",
        "公民身份号码\t110105199003071239", "有效期截止\t2036年6月1日（20360601）", "立即读卡"},
       "zh-CN"},
      {"English by --lang",
       {"--lang", "en"},
       "zh_CN.UTF-8",
       "serve-page-en.png",
       {"Reader on port 1001", "Card read.", "Name\t陈思远", "ID number\t110105199003071239",
        "Valid until\t1 June 2036 (20360601)", "Read now"},
       "en"},
      {"English by the locale",
       {},
       "en_US.UTF-8",
       nullptr,
       {"Reader on port 1001", "ID number\t110105199003071239"},
       "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.locale != nullptr) setenv("LANG", c.locale, 1);
    int port = StartService(c.args);
    unsetenv("LANG");
    ASSERT_GT(port, 0);
    {
      testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
      ASSERT_TRUE(browser.started());
      ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
      EXPECT_TRUE(
          browser.WaitUntil("document.getElementById('photo').complete && "
                            "document.getElementById('photo').naturalWidth > 0",
                            20s));
      std::string text = browser.Evaluate("document.body.innerText");
      for (const std::string& shown : c.shown)
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
      EXPECT_EQ(browser.Evaluate("document.documentElement.lang"), c.htmlLang);
      if (c.screenshot != nullptr) KeepScreenshot(browser, c.screenshot);
    }
    EXPECT_EQ(StopService(), 0);
  }

  std::string noReader = "cd '" + dist_.string() + "' && ./cardlink sim port none >/dev/null";
  ASSERT_EQ(std::system(noReader.c_str()), 0);
  int port = StartService({});
  ASSERT_GT(port, 0);
  testsupport::HeadlessBrowser browser(chromium_, scratch_.path() + "/profile");
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
  EXPECT_TRUE(browser.WaitUntil(
      "document.getElementById('status').textContent.indexOf('读卡器不可用') === 0", 20s))
      << browser.Evaluate("document.body.innerText");
  std::string hint = browser.Evaluate("document.getElementById('hint').textContent");
  EXPECT_EQ(hint, "请将读卡器连接到这台电脑，读卡服务会自动重试。");
  EXPECT_EQ(StopService(), 0);
}

}  // namespace
