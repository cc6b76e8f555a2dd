// The service's settings: the site's and the user's files and the command line judged by the
// key table, in a table of cases; the audit line and its masked number; the audit file turned
// over; the photos of the service's reads removed or kept.
#include "serve/service_settings.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "gtest/gtest.h"
#include "serve/audit_trail.h"
#include "serve/photo_keeping.h"
#include "tests/support/test_support.h"

namespace cardlink {
namespace {

namespace fs = std::filesystem;

// Null makes an absent file and "" one that is present but empty. The cases need both, because an
// empty site's file already binds the user to the defaults.
SettingsFile File(const std::string& path, const char* text) {
  SettingsFile file;
  file.path = path;
  file.present = text != nullptr;
  file.text = text == nullptr ? "" : text;
  return file;
}

// One judgement of two files and some options. When `error` is not empty, the origins, days and
// audit of the case are not compared.
struct Case {
  const char* what;
  const char* site;  // null: no file
  const char* user;
  SettingOverrides options;
  const char* error;  // "": taken; else a part of the error
  // The expected list joined with blanks, in order.
  const char* origins;
  int keepDays;
  bool audit;
  // Where a refused setting stands: the command line's refusals are usage errors.
  SettingsOrigin from = SettingsOrigin::kFile;
};

// The files are called site.ini and user.ini, so the expected errors can name the file and line
// that must be blamed.
TEST(ServiceSettingsTest, FilesAndCommandLineByTheKeyTable) {
  const Case cases[] = {
      {"no file: the defaults", nullptr, nullptr, {}, "", "", 0, true},
      {"the site's origins",
       "allow-origin = https://a.example\n; a comment\n# another\n\n"
       "allow-origin=https://b.example\n",
       nullptr,
       {},
       "",
       "https://a.example https://b.example",
       0,
       true},
      {"the user narrows",
       "allow-origin = https://a.example\nallow-origin = https://b.example\n",
       "allow-origin = https://b.example\n",
       {},
       "",
       "https://b.example",
       0,
       true},
      {"the user widens",
       "allow-origin = https://a.example\n",
       "\nallow-origin = https://evil.example\n",
       {},
       "user.ini, line 2: allow-origin https://evil.example is not allowed by the site's",
       "",
       0,
       true},
      {"a site file without origins lets the user add none",
       "keep-photos = 2\n",
       "allow-origin = https://a.example\n",
       {},
       "user.ini, line 1: allow-origin",
       "",
       0,
       true},
      {"without a site file the user's is the only one",
       nullptr,
       "allow-origin = https://a.example\naudit = off\nkeep-photos = 9\n",
       {},
       "",
       "https://a.example",
       9,
       false},
      {"the user keeps fewer days", "keep-photos = 7\n", "keep-photos = 1\n", {}, "", "", 1, true},
      {"the user keeps more days",
       "keep-photos = 1\n",
       "keep-photos = 2\n",
       {},
       "user.ini, line 1: keep-photos 2 keeps photos longer",
       "",
       1,
       true},
      {"the user turns the audit off",
       "",
       "audit = off\n",
       {},
       "user.ini, line 1: the audit",
       "",
       0,
       true},
      {"the user turns on what the site turned off",
       "audit = off\n",
       "audit = on\n",
       {},
       "",
       "",
       0,
       true},
      {"the user lets others reach the service",
       "",
       "allow-remote = on\n",
       {},
       "user.ini, line 1: allow-remote is the site's",
       "",
       0,
       true},
      {"the command line overrides the list",
       "allow-origin = https://a.example\n",
       "allow-origin = https://a.example\n",
       {{"allow-origin", "https://c.example"}, {"allow-origin", "https://d.example"}},
       "",
       "https://c.example https://d.example",
       0,
       true},
      {"the command line overrides a number",
       "keep-photos = 1\n",
       nullptr,
       {{"keep-photos", "0"}},
       "",
       "",
       0,
       true},
      {"an unknown key",
       "allow-origins = https://a.example\n",
       nullptr,
       {},
       "site.ini, line 1: no key \"allow-origins\"",
       "",
       0,
       true},
      {"a line without =",
       "\n\nlisten\n",
       nullptr,
       {},
       "site.ini, line 3: not a line",
       "",
       0,
       true},
      {"a key twice",
       "keep-photos = 1\nkeep-photos = 2\n",
       nullptr,
       {},
       "site.ini, line 2: keep-photos is set already (site.ini, line 1)",
       "",
       0,
       true},
      {"a bad origin",
       "allow-origin = https://A.example\n",
       nullptr,
       {},
       "site.ini, line 1: allow-origin browsers send origins in lower case",
       "",
       0,
       true},
      {"a bad number",
       "interval = 10s\n",
       nullptr,
       {},
       "site.ini, line 1: interval takes a whole number from 0..600000",
       "",
       0,
       true},
      {"a bad switch",
       "audit = maybe\n",
       nullptr,
       {},
       "site.ini, line 1: audit takes on or off",
       "",
       0,
       true},
      {"a remote address without allow-remote",
       "listen = 192.168.1.5:18089\n",
       nullptr,
       {},
       "site.ini, line 1: the service listens on loopback",
       "",
       0,
       true},
      {"a remote address with it",
       "listen = 192.168.1.5:18089\nallow-remote = on\n",
       nullptr,
       {},
       "",
       "",
       0,
       true},
      {"a bad option",
       nullptr,
       nullptr,
       {{"allow-origin", "null"}},
       "--allow-origin null",
       "",
       0,
       true,
       SettingsOrigin::kCommandLine},
      {"a file's address that is not numeric",
       "listen = 1.2.3:80\n",
       nullptr,
       {},
       "site.ini, line 1: listen takes a numeric IPv4 address",
       "",
       0,
       true},
      {"the command line's address that is not numeric",
       nullptr,
       nullptr,
       {{"listen", "1.2.3:80"}},
       "--listen 1.2.3:80",
       "",
       0,
       true,
       SettingsOrigin::kCommandLine},
      {"the command line's remote address without allow-remote",
       "keep-photos = 1\n",
       nullptr,
       {{"listen", "10.0.0.1:80"}},
       "--listen 10.0.0.1:80",
       "",
       0,
       true,
       SettingsOrigin::kCommandLine},
      {"a Notepad file",
       "\xEF\xBB\xBF"
       "keep-photos = 3\r\n",
       nullptr,
       {},
       "",
       "",
       3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsVerdict verdict =
        JudgeSettings(File("site.ini", c.site), File("user.ini", c.user), c.options);
    // Tests the first character, so "" marks a case that must be taken.
    if (*c.error != '\0') {
      EXPECT_FALSE(verdict.ok);
      // A part is enough, which lets a case pin the place and the start of the reason without
      // repeating all its words.
      EXPECT_NE(verdict.error.find(c.error), std::string::npos) << verdict.error;
      EXPECT_EQ(verdict.errorFrom, c.from) << verdict.error;
      // A refused verdict may hold values from lines applied before the fault, so nothing more is
      // compared.
      continue;
    }
    // ASSERT leaves the whole test at the first case that is wrongly refused; the trace above
    // names it.
    ASSERT_TRUE(verdict.ok) << verdict.error;
    std::string origins;
    for (const std::string& origin : verdict.settings.allowOrigins) {
      origins += (origins.empty() ? "" : " ") + origin;
    }
    EXPECT_EQ(origins, c.origins);
    EXPECT_EQ(verdict.settings.keepPhotoDays, c.keepDays);
    EXPECT_EQ(verdict.settings.audit, c.audit);
  }
}

// Sets one key in each layer and leaves listen alone, so all the kinds of source show up in one
// verdict. The user's keep-photos of 2 is below the site's 3 and so passes.
TEST(ServiceSettingsTest, EachValueNamesWhereItCameFrom) {
  const SettingsVerdict verdict =
      JudgeSettings(File("site.ini", "allow-origin = https://a.example\nkeep-photos = 3\n"),
                    File("user.ini", "\nkeep-photos = 2\n"), {{"interval", "50"}});
  ASSERT_TRUE(verdict.ok) << verdict.error;
  EXPECT_EQ(SettingFrom(verdict, "allow-origin"), "site.ini, line 1");
  EXPECT_EQ(SettingFrom(verdict, "keep-photos"), "user.ini, line 2");
  EXPECT_EQ(SettingFrom(verdict, "interval"), "command line");
  EXPECT_EQ(SettingFrom(verdict, "listen"), "default");
  for (const SettingSource& source : verdict.sources) {
    if (source.key == "keep-photos") {
      EXPECT_EQ(source.file, "user.ini");
      EXPECT_EQ(source.line, 2);
    } else if (source.key == "interval" || source.key == "listen") {
      // An option and a default have no line.
      EXPECT_EQ(source.line, 0) << source.key;
    }
  }
  // Keeps the verdict and the help in step: both have one entry for each row of the key table.
  ASSERT_EQ(verdict.sources.size(), SettingKeys().size());
  for (const SettingSource& source : verdict.sources) {
    if (source.key == "interval") {
      // The value is the one after all layers, written back as text.
      EXPECT_EQ(source.value, "50");
    } else if (source.key == "listen") {
      EXPECT_EQ(source.value, "127.0.0.1:18089");
    }
  }
}

// What autostart on writes from the options is a site's file that gives the service the same.
TEST(ServiceSettingsTest, AFileWrittenFromTheOptionsSetsWhatTheyDo) {
  // The origin comes twice to show that a list survives the way through a file, and the audit is
  // turned off because a site's file may do that while a user's may not.
  const SettingOverrides options = {{"allow-origin", "https://a.example"},
                                    {"allow-origin", "https://b.example"},
                                    {"keep-photos", "2"},
                                    {"audit", "off"},
                                    {"listen", "127.0.0.1:18090"}};
  const SettingsVerdict direct = JudgeSettings(File("s", nullptr), File("u", nullptr), options);
  const std::string text = SettingsFileText(options);
  // Given as the site's file with no user's file and no options, so each value that is not a
  // default must come from the text.
  const SettingsVerdict written =
      JudgeSettings(File("site.ini", text.c_str()), File("u", nullptr), {});
  ASSERT_TRUE(written.ok) << written.error << "\n" << text;
  // Both verdicts list their sources in the table's order, so equal indexes mean the same key.
  // Only the values are compared, as the places differ by design.
  for (size_t i = 0; i < direct.sources.size(); ++i) {
    EXPECT_EQ(written.sources[i].value, direct.sources[i].value) << direct.sources[i].key;
  }
  EXPECT_EQ(SettingFrom(written, "allow-origin"), "site.ini, line 3");
}

TEST(ServiceSettingsTest, ASiteFileThatCannotBeReadRefusesTheSettings) {
  // Present with empty text, which by itself would be accepted and leave the defaults. The message
  // set next is what must turn it into a refusal.
  SettingsFile site = File("site.ini", "");
  site.unreadable = "site.ini: the settings file cannot be read";
  const SettingsVerdict verdict = JudgeSettings(site, File("user.ini", nullptr), {});
  EXPECT_FALSE(verdict.ok);
  // The message is passed on as it is, without a line number put before it.
  EXPECT_EQ(verdict.error, site.unreadable);
}

TEST(AuditTrailTest, NumbersAreMaskedAndNothingElseOfTheCardIsWritten) {
  // The first six and last four characters stay: of 18, eight are masked.
  EXPECT_EQ(MaskedNumber("110105199003071239"), "110105********1239");
  // Letters count like digits: 15 characters keep GBR110 and 1002 and mask five.
  EXPECT_EQ(MaskedNumber("GBR110079061002"), "GBR110*****1002");
  // The shortest number that shows anything, with 11 - 6 - 4 = 1 character masked.
  EXPECT_EQ(MaskedNumber("12345678901"), "123456*8901");
  // With ten characters the six and the four would show the whole number, so all of it is masked.
  EXPECT_EQ(MaskedNumber("1234567890"), "**********");
  EXPECT_EQ(MaskedNumber(""), "");
  // Carries a name, an address, a birth date and a photo beside the number. The line is compared
  // whole below, so any of them turning up in it fails the test.
  nlohmann::ordered_json card = {
      {"result", true},
      {"outcome", "card"},
      {"fields", {"陈思远", "男", "汉", "19900307", "110105199003071239", "某省某市"}},
      {"cardType", "resident"},
      {"card", {{"name", "陈思远"}, {"idNumber", "110105199003071239"}}},
      {"photo", {{"png", "iVBORw0KGgo"}}},
      {"reason", "ok"}};
  // A fixed time, so the line can be compared exactly: 1800000000 seconds after the epoch is
  // 2027-01-15 08:00:00 UTC.
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
  EXPECT_EQ(AuditLine(when, "https://a.example", card),
            "audit 2027-01-15T08:00:00Z origin=https://a.example card=resident "
            "number=110105********1239 result=card reason=ok");
  // A read that found no card. Its empty card type, the missing number and the empty origin must
  // each become a dash, which keeps the line's fields in place.
  nlohmann::ordered_json none = {{"result", false},
                                 {"outcome", "none"},
                                 {"reason", "no-card"},
                                 {"fields", nlohmann::ordered_json::array()},
                                 {"cardType", ""}};
  EXPECT_EQ(AuditLine(when, "", none),
            "audit 2027-01-15T08:00:00Z origin=- card=- number=- result=none reason=no-card");
  // An origin is the page's, as it sent it: a blank or a line break cannot make a field.
  EXPECT_EQ(AuditLine(when, "x y\nreason=ok", none).find("\n"), std::string::npos);
  // The blank becomes an underscore, so the origin stays one field and card= still follows it.
  EXPECT_NE(AuditLine(when, "x y", none).find(" origin=x_y card="), std::string::npos);
}

// Each line is 13 characters and a line break, 14 bytes. Two would make 28, over the limit of 25,
// so each append after the first turns the file over.
TEST(AuditTrailTest, TheFileIsTurnedOverWhenItWouldGrowPastItsSize) {
  testsupport::ScratchDir scratch;
  const std::string path = scratch.path() + "/audit.log";
  // At most 25 bytes in the current file, and two old ones beside it.
  AuditFile file(path, 25, 2);
  for (const char* line : {"line 1 of ten", "line 2 of ten", "line 3 of ten", "line 4 of ten"}) {
    ASSERT_TRUE(file.Append(line));
  }
  auto text = [](const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(text(path), "line 4 of ten\n");
  EXPECT_EQ(text(path + ".1"), "line 3 of ten\n");
  EXPECT_EQ(text(path + ".2"), "line 2 of ten\n");
  EXPECT_FALSE(fs::exists(path + ".3")) << "only two old files are kept";
}

// The module's files of one read, as it leaves them in its working folder.
void PlantRead(const std::string& folder, const std::string& number) {
  // Makes the working folder as well when it is missing, since img lies inside it.
  fs::create_directories(folder + "/img");
  for (const std::string& name : {std::string("zp.wlt"), std::string("zp.bmp"),
                                  std::string("photo.bmp"), "img/P" + number + ".bmp"}) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the next one is made.
    std::ofstream(folder + "/" + name) << "BM";
  }
}

TEST(PhotoKeepingTest, AReadsFilesGoOnceItIsAnsweredUnlessPhotosAreKept) {
  testsupport::ScratchDir scratch;
  // Stands for the folder the service starts in: it holds the module's config, and kept photos are
  // looked for under it.
  const std::string start = scratch.path() + "/start";
  fs::create_directories(start + "/config");
  std::ofstream(start + "/config/hardware.ini") << "[COMMON]\n";
  fs::create_directories(scratch.path() + "/run");
  // Zero has to come first. Both rounds share the start folder, and the photo kept in the round of
  // 1 day would still be there when zero days expects none.
  for (int keepDays : {0, 1}) {
    SCOPED_TRACE(keepDays);
    // Declared outside the block below so that the path can still be checked once `keeping` is
    // destroyed.
    std::string folder;
    {
      PhotoKeeping keeping(start, keepDays);
      const Status prepared = keeping.Prepare(scratch.path() + "/run");
      ASSERT_TRUE(prepared.ok()) << prepared.ToString();
      folder = keeping.folder();
#if !defined(_WIN32)
      // The private folder is the user's alone (Windows keeps no POSIX modes: its folder is
      // private by its place under the user's profile).
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
      EXPECT_TRUE(fs::exists(folder + "/config/hardware.ini")) << "the module reads it there";
      PlantRead(folder, "110105199003071239");
      // The working files must go in both rounds; keeping photos means a copy elsewhere, not files
      // left in the private folder.
      keeping.AfterRead();
      for (const char* name : {"zp.wlt", "zp.bmp", "photo.bmp", "img/P110105199003071239.bmp"}) {
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
      }
      // Of the four planted files, the one named by the number is looked for among the kept
      // photos, and only when days are kept.
      EXPECT_EQ(fs::exists(start + "/kept-photos/P110105199003071239.bmp"), keepDays > 0);
    }
    // `keeping` went out of scope at the brace above, so this checks what its destructor removes.
    EXPECT_FALSE(fs::exists(folder)) << "the private folder goes at the end";
  }
}

// Two days are 48 hours. Ages of 47 and 49 hours lie an hour to each side, far enough that the
// time the test itself takes cannot change the outcome.
TEST(PhotoKeepingTest, KeptPhotosOlderThanTheirDaysAreRemoved) {
  testsupport::ScratchDir scratch;
  PhotoKeeping keeping(scratch.path(), 2);
  const Status prepared = keeping.Prepare(scratch.path());
  ASSERT_TRUE(prepared.ok()) << prepared.ToString();
  const fs::path kept = keeping.keptFolder();
  // File times have a clock of their own, while RemoveExpired is given system time, so the test
  // also covers the step from one to the other.
  const auto now = fs::file_time_type::clock::now();
  for (int hours : {1, 47, 49, 100}) {
    const fs::path photo = kept / ("P" + std::to_string(hours) + ".bmp");
    std::ofstream(photo) << "BM";
    fs::last_write_time(photo, now - std::chrono::hours(hours));
  }
  // The photos of 49 and 100 hours go; those of 1 and 47 stay.
  EXPECT_EQ(keeping.RemoveExpired(std::chrono::system_clock::now()), 2);
  EXPECT_TRUE(fs::exists(kept / "P1.bmp"));
  EXPECT_TRUE(fs::exists(kept / "P47.bmp"));
  EXPECT_FALSE(fs::exists(kept / "P49.bmp"));
  // A day later, the next of them.
  EXPECT_EQ(keeping.RemoveExpired(std::chrono::system_clock::now() + std::chrono::hours(2)), 1);
  // Seen two hours on, this photo is 47 + 2 = 49 hours old, past the 48, while P1 is only 3 hours
  // old.
  EXPECT_FALSE(fs::exists(kept / "P47.bmp"));
  // Zero days must not be taken as "everything has expired": a service that keeps nothing leaves
  // the photos of an earlier setting alone, so P1 is still there.
  PhotoKeeping none(scratch.path(), 0);
  EXPECT_EQ(none.RemoveExpired(std::chrono::system_clock::now()), 0)
      << "nothing kept, none removed";
  EXPECT_TRUE(fs::exists(kept / "P1.bmp"));
}

}  // namespace
}  // namespace cardlink
