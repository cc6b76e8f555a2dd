// `cardlink serve` as a site rolls it out: a site's settings file that allows an origin, a
// user's file that may only narrow it, reads that leave no photo and no working file behind
// (or keep them for the days the settings say, the older ones removed at start), and the audit
// lines of the reads: masked numbers, never a name, an address or a photo in the log. The
// service runs as its own process from a copy of the program folder, with runtime, settings and
// home folders of the test's own.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/serve_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSite[] = "https://checkin.example.com";
constexpr char kOther[] = "https://other.example.com";

// The cards of the simulated reader with a number each, and that number.
struct Card {
  const char* name;
  const char* number;
  const char* masked;
};
const Card kCards[] = {
    {"default", "110105199003071239", "110105********1239"},
    {"no-additional", "110108198506122469", "110108********2469"},
    {"long-term", "110102195209180310", "110102********0310"},
    {"permit", "810000198802290028", "810000********0028"},
    {"foreign-2017", "GBR110079061002", "GBR110*****1002"},
};

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_directory()) files.push_back(it->path().string());
  }
  return files;
}

class ServeRolloutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(scratch_.path());
    dist_ = root_ / "cardlink";
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    fs::remove(dist_ / "hardware/sdt/sim.ini");
    fs::remove_all(dist_ / "img");
    for (const char* name : {"zp.wlt", "zp.bmp", "zp.lock", "photo.bmp"}) fs::remove(dist_ / name);
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    fs::create_directories(root_ / "home");
    // The service's private folder, the user's settings file and its home: the test's own.
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    service_ =
        std::make_unique<testsupport::ServeProcess>(dist_.string(), (root_ / "serve.log").string());
  }

  void SiteFile(const std::string& text) { WriteFile(dist_ / "config/serve.ini", text); }
  void UserFile(const std::string& text) { WriteFile(root_ / "config/cardlink/serve.ini", text); }
  static void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  void Sim(const std::string& card) {
    const std::string command =
        "cd " + dist_.string() + " && ./cardlink sim card " + card + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // One read from a page of `origin`: the HTTP status, and the document in *body.
  int Read(const std::string& origin, std::string* body = nullptr) {
    httplib::Client client("127.0.0.1", service_->port());
    httplib::Headers headers = {{"Origin", origin}};
    httplib::Result result = client.Post("/api/v1/read", headers, "", "text/plain");
    if (!result) return -1;
    if (body != nullptr) *body = result->body;
    return result->status;
  }

  // The service's working files and photos, wherever they may be.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> left;
    for (const fs::path& folder : {root_ / "run", dist_}) {
      for (const std::string& file : FilesUnder(folder)) {
        const std::string name = fs::path(file).filename().string();
        if (name == "zp.wlt" || name == "zp.bmp" || name == "photo.bmp" ||
            fs::path(file).extension() == ".bmp") {
          left.push_back(file);
        }
      }
    }
    return left;
  }

  testsupport::ScratchDir scratch_;
  fs::path root_;
  fs::path dist_;
  std::unique_ptr<testsupport::ServeProcess> service_;
};

// The audit lines of a log.
std::vector<std::string> AuditLines(const std::string& log) {
  std::vector<std::string> lines;
  std::regex audit("audit [0-9T:Z-]+ [^\n]*");
  for (std::sregex_iterator it(log.begin(), log.end(), audit), end; it != end; ++it) {
    lines.push_back(it->str());
  }
  return lines;
}

TEST_F(ServeRolloutTest, FiveReadsWithTheDefaultsLeaveNothingAndAreAuditedMasked) {
  SiteFile("# the site's settings\nallow-origin = " + std::string(kSite) + "\n");
  ASSERT_GT(service_->Start({"--lang", "en"}), 0) << service_->Log();
  std::string bodies;
  for (const Card& card : kCards) {
    Sim(card.name);
    std::string body;
    ASSERT_EQ(Read(kSite, &body), 200);
    EXPECT_NE(body.find(card.number), std::string::npos) << card.name;
    EXPECT_NE(body.find("\"png\""), std::string::npos)
        << card.name << ": no photo went to the page";
    bodies += body;
    // Once answered, nothing of the read is on disk.
    EXPECT_EQ(LeftBehind(), std::vector<std::string>()) << card.name;
  }
  EXPECT_EQ(Read(kOther), 403) << "an origin the site does not allow";
  EXPECT_EQ(service_->Stop(), 0);
  EXPECT_EQ(FilesUnder(root_ / "run"), std::vector<std::string>()) << "the private folder stays";
  EXPECT_FALSE(fs::exists(dist_ / "kept-photos"));

  const std::string log = service_->Log();
  std::vector<std::string> audit = AuditLines(log);
  ASSERT_EQ(audit.size(), std::size(kCards)) << log;
  for (size_t i = 0; i < audit.size(); ++i) {
    const Card& card = kCards[i];
    EXPECT_NE(audit[i].find(" origin=" + std::string(kSite) + " "), std::string::npos) << audit[i];
    EXPECT_NE(audit[i].find(" number=" + std::string(card.masked) + " "), std::string::npos)
        << audit[i];
    EXPECT_NE(audit[i].find(" result=card reason=ok"), std::string::npos) << audit[i];
  }
  // Nothing of a card but its masked number: no name, address, number or photo in the log.
  EXPECT_NE(bodies.find("陈思远"), std::string::npos);
  for (const char* personal : {"陈思远", "某省某市", "19900307", "\"png\"", "iVBORw0KGgo"}) {
    EXPECT_EQ(log.find(personal), std::string::npos) << personal << " in\n" << log;
  }
  for (const Card& card : kCards) {
    EXPECT_EQ(log.find(card.number), std::string::npos) << card.number << " in\n" << log;
  }
  std::printf("%s\n", log.c_str());
}

TEST_F(ServeRolloutTest, KeptForADayFivePhotosStayAndAnOlderOneGoesAtStart) {
  SiteFile("allow-origin = " + std::string(kSite) + "\nkeep-photos = 1\n");
  const fs::path kept = dist_ / "kept-photos";
  fs::create_directories(kept);
  std::ofstream(kept / "P110101190001010011.bmp") << "an old photo";
  std::ofstream(kept / "P110101190001010029.bmp") << "a recent photo";
  fs::last_write_time(kept / "P110101190001010011.bmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(25));
  fs::last_write_time(kept / "P110101190001010029.bmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(23));
  ASSERT_GT(service_->Start({"--lang", "en"}), 0) << service_->Log();
  EXPECT_FALSE(fs::exists(kept / "P110101190001010011.bmp")) << "older than a day";
  EXPECT_TRUE(fs::exists(kept / "P110101190001010029.bmp"));
  for (const Card& card : kCards) {
    Sim(card.name);
    ASSERT_EQ(Read(kSite), 200);
  }
  EXPECT_EQ(service_->Stop(), 0);
  std::vector<std::string> photos = FilesUnder(kept);
  std::sort(photos.begin(), photos.end());
  std::vector<std::string> expected = {(kept / "P110101190001010029.bmp").string()};
  for (const Card& card : kCards)
    expected.push_back((kept / ("P" + std::string(card.number) + ".bmp")).string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(photos, expected);
  // Nothing else: the working files went, and the private folder with them.
  EXPECT_EQ(FilesUnder(root_ / "run"), std::vector<std::string>());
  EXPECT_NE(service_->Log().find("removed 1 kept photos"), std::string::npos) << service_->Log();
}

TEST_F(ServeRolloutTest, AUserFileNarrowsTheSitesOriginsAndCannotWidenThem) {
  SiteFile("allow-origin = " + std::string(kSite) + "\nallow-origin = https://desk.example.com\n");
  UserFile("allow-origin = https://desk.example.com\n");
  ASSERT_GT(service_->Start({"--lang", "en"}), 0) << service_->Log();
  EXPECT_EQ(Read("https://desk.example.com"), 200);
  EXPECT_EQ(Read(kSite), 403) << "the user's file narrowed the list";
  EXPECT_EQ(service_->Stop(), 0);

  UserFile("allow-origin = https://desk.example.com\nallow-origin = " + std::string(kOther) + "\n");
  EXPECT_EQ(service_->Start({"--lang", "en"}), 0);
  EXPECT_EQ(service_->exitCode(), 2);
  const std::string expected = (root_ / "config/cardlink/serve.ini").string() +
                               ", line 2: allow-origin " + kOther +
                               " is not allowed by the site's settings";
  EXPECT_NE(service_->Log().find(expected), std::string::npos) << service_->Log();
}

// The log speaks the run's language, Chinese by default, once it is known: the warning of a
// plain http:// origin, which current browsers do not let reach the service. A settings file's
// refusal stays in English: the file may be the one that sets the language.
TEST_F(ServeRolloutTest, TheLogSpeaksTheRunsLanguageAndAFilesRefusalEnglish) {
  SiteFile("allow-origin = http://desk.example.com\n");
  ASSERT_GT(service_->Start({}), 0) << service_->Log();
  EXPECT_NE(service_->Log().find("警告：allow-origin http://desk.example.com：不在本机的普通 "
                                 "http:// 页面不是安全上下文"),
            std::string::npos)
      << service_->Log();
  EXPECT_EQ(service_->Stop(), 0);

  UserFile("listen = 1.2.3:80\n");
  EXPECT_EQ(service_->Start({}), 0);
  EXPECT_EQ(service_->exitCode(), 2);
  const std::string expected = (root_ / "config/cardlink/serve.ini").string() +
                               ", line 1: listen takes a numeric IPv4 address";
  EXPECT_NE(service_->Log().find(expected), std::string::npos) << service_->Log();
}

}  // namespace
