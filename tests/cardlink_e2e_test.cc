// The program folder as a user meets it: the built dist folder is copied to a scratch
// directory and `cardlink` runs there as its own process, on the simulated reader. On Windows
// the process is started through the command interpreter, as on POSIX through the shell.
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "host/utility.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/library_images.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

const char kReadFailed[] = "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！";
const char kLibraryMissing[] = "加载标准身份证阅读器模块失败！";
const char kLibraryMissingEn[] =
    "Loading the identity card reader libraries (sdtapi.dll, WltRS.dll) failed!";

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  json document;  // stdout parsed, when it is JSON
};

#if defined(_WIN32)
const char kToolFile[] = "cardlink.exe";
#else
const char kToolFile[] = "cardlink";
#endif

// `text` as one word of a command line.
std::string Quoted(const std::string& text) {
#if defined(_WIN32)
  return "\"" + text + "\"";
#else
  return "'" + text + "'";
#endif
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class CardlinkE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    // The tool speaks the language of the locale: without one, Chinese, whatever the machine
    // running the tests has set. A case that wants another says so (--lang, or LANG=).
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
#if defined(_WIN32)
      _putenv_s(variable, "");
#else
      unsetenv(variable);
#endif
    }
    dist_ = fs::path(scratch_.path()) / "cardlink";
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    // A scenario or working files left in the build's folder must not leak into the copy.
    fs::remove(dist_ / "hardware/sdt/sim.ini");
    fs::remove_all(dist_ / "img");
    for (const char* file : {"zp.wlt", "zp.bmp", "photo.bmp"}) fs::remove(dist_ / file);
  }

  // Runs `cardlink ARGS` with `cwd` as current folder (default: the program folder), stdin
  // not a terminal. `tag` names its output files, so that runs can overlap; `wrapper` is put
  // before the tool's path (shell commands that set its limits, or a program that runs it);
  // `stdoutFile`, when given, receives stdout instead (it is then not read back).
  ToolRun Cardlink(const std::string& args, const fs::path& cwd = fs::path(),
                   const std::string& tag = std::string(),
                   const std::string& wrapper = std::string(),
                   const fs::path& stdoutFile = fs::path()) {
    fs::path folder = cwd.empty() ? dist_ : cwd;
    fs::path out = stdoutFile.empty() ? fs::path(scratch_.path()) / ("stdout" + tag) : stdoutFile;
    fs::path err = fs::path(scratch_.path()) / ("stderr" + tag);
#if defined(_WIN32)
    const std::string changeFolder = "cd /d ";
    const std::string noInput = " <NUL";
#else
    const std::string changeFolder = "cd ";
    const std::string noInput = " </dev/null";
#endif
    std::string command = changeFolder + Quoted(folder.string()) + " && " + wrapper +
                          Quoted((dist_ / kToolFile).string()) + " " + args + noInput + " >" +
                          Quoted(out.string()) + " 2>" + Quoted(err.string());
    ToolRun run;
    int status = std::system(command.c_str());
#if defined(_WIN32)
    run.exitCode = status;
#else
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    run.out = stdoutFile.empty() ? ReadFile(out) : std::string();
    run.err = ReadFile(err);
    run.document = json::parse(run.out, nullptr, false);
    return run;
  }

#if !defined(_WIN32)
  // Starts `cardlink ARGS` in the program folder as a child process with stdout and stderr in
  // files and `environment` added, without waiting for it.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    std::vector<std::string> words = {(dist_ / kToolFile).string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string variable = *e;
      bool replaced = false;
      for (const std::string& added : environment) {
        replaced = replaced ||
                   variable.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
      }
      if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string folder = dist_.string();
    std::string out = (fs::path(scratch_.path()) / "stdout").string();
    std::string err = (fs::path(scratch_.path()) / "stderr").string();
    pid_t pid = fork();
    if (pid == 0) {
      int in = open("/dev/null", O_RDONLY);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(folder.c_str()) != 0 || in < 0 || o < 0 || e < 0) _exit(126);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }
  // The child's exit code, or 128 + the signal that ended it; its output in *run. A child
  // still running after `limit` is killed (SIGKILL), so that a run that goes on fails the test
  // instead of hanging it.
  int Wait(pid_t pid, ToolRun* run, std::chrono::milliseconds limit = std::chrono::hours(1)) {
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - start >= limit) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run->out = ReadFile(fs::path(scratch_.path()) / "stdout");
    run->err = ReadFile(fs::path(scratch_.path()) / "stderr");
    run->document = json::parse(run->out, nullptr, false);
    return run->exitCode;
  }
  std::string Stderr() { return ReadFile(fs::path(scratch_.path()) / "stderr"); }
#endif

  testsupport::ScratchDir scratch_;
  fs::path dist_;
};

std::string Describe(const ToolRun& run) {
  return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

std::uint32_t Le32(const std::string& bytes, size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The device directory is a name under hardware/, taken exactly as given: a path, or a name
// that Windows would alter, is a usage error for every command, before anything outside the
// program folder is loaded, read or deleted.
TEST_F(CardlinkE2eTest, DeviceDirectoryThatIsAPathIsAUsageError) {
  // Where `sim --device-dir ../../outside reset` would delete the scenario file.
  const fs::path outside = fs::path(scratch_.path()) / "outside" / "sim.ini";
  fs::create_directories(outside.parent_path());
  std::ofstream(outside) << "[reader]\nport=1001\n";
  // And a name that Windows would take as another ("sdt." and "sdt " open "sdt" there).
  const std::string runs[] = {"sim --device-dir ../../outside reset",
                              "read --device-dir ..",
                              "check --device-dir /tmp",
                              "info --device-dir a/b",
                              "read --device-dir sdt.",
                              "sim --device-dir " + Quoted("sdt ") + " reset"};
  for (const std::string& args : runs) {
    SCOPED_TRACE(args);
    ToolRun run = Cardlink(args);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("设备文件夹是 hardware/ 下的一个名称"));
  }
  EXPECT_TRUE(fs::exists(outside));
}

#if !defined(_WIN32)
TEST_F(CardlinkE2eTest, ConfiguredFilesThatAreNotRegularFilesAreRefusedNotWaitedFor) {
  // A FIFO in place of a file the tool itself reads would block it for ever; `timeout` turns
  // such a hang into exit 124.
  struct Case {
    const char* file;
    const char* args;
  };
  const Case cases[] = {{"hardware/sdt/sim.ini", "sim show"},
                        {"hardware/sdt/sim.ini", "sim port 1002"},
                        {"hardware/sdt/device.ini", "read --trace"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path file = dist_ / c.file;
    const fs::path kept = file.string() + ".kept";
    if (fs::exists(file)) fs::rename(file, kept);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    ToolRun run = Cardlink(c.args, fs::path(), std::string(), "timeout 20 ");
    EXPECT_NE(run.exitCode, 124) << Describe(run);
    EXPECT_NE(run.exitCode, 0) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("not a regular file")) << Describe(run);
    fs::remove(file);
    if (fs::exists(kept)) fs::rename(kept, file);
  }
}
#endif

TEST_F(CardlinkE2eTest, ReadsTheDefaultCardAndFilesItsPhoto) {
  ToolRun run = Cardlink("read --json");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const json& doc = run.document;
  ASSERT_TRUE(doc.is_object()) << Describe(run);
  EXPECT_EQ(doc["initialized"], true);
  EXPECT_EQ(doc["port"], 1001);
  EXPECT_EQ(doc["result"], true);
  const std::vector<std::string> expected = {"陈思远",
                                             "男",
                                             "汉",
                                             "19900307",
                                             "110105199003071239",
                                             "某省某市和平区幸福路88号3栋2单元501室",
                                             "某市公安局和平分局",
                                             "20160601",
                                             "20360601",
                                             "某省某市新区光明大道100号",
                                             "",
                                             "",
                                             ""};
  ASSERT_EQ(doc["fields"].size(), expected.size()) << Describe(run);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(doc["fields"][i], expected[i]) << "field " << i;
  }
  EXPECT_EQ(doc["headFile"], "img\\P110105199003071239.bmp");
  EXPECT_EQ(doc["lastError"], "");
  EXPECT_EQ(doc["messages"], json::array());
  ASSERT_EQ(doc["events"].size(), 1u) << Describe(run);
  EXPECT_EQ(doc["events"][0]["event"], 1002);
  EXPECT_EQ(doc["events"][0]["data"], doc["fields"]);
  EXPECT_EQ(doc["info"]["device-unique-id"], "05.01-20261222-0000001-1234567890");
  EXPECT_FALSE(doc.contains("trace"));

  // The photo: a 102 x 126, 24-bit bitmap under img/ of the folder the tool worked in.
  std::string bmp = ReadFile(dist_ / "img/P110105199003071239.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Le32(bmp, 2), bmp.size());
  EXPECT_EQ(Le32(bmp, 18), 102u);
  EXPECT_EQ(Le32(bmp, 22), 126u);
  EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
  EXPECT_EQ(Le32(bmp, 10) + 126u * ((102u * 3 + 3) / 4 * 4), bmp.size());
  EXPECT_FALSE(fs::exists(dist_ / "photo.bmp"));
}

TEST_F(CardlinkE2eTest, TextOutputAndWorkdir) {
  fs::path work = fs::path(scratch_.path()) / "work";
  fs::create_directories(work);
  ToolRun run = Cardlink("read --workdir " + Quoted(work.string()), scratch_.path());
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr("陈思远"));
  EXPECT_THAT(run.out, HasSubstr("110105199003071239"));
#if defined(_WIN32)
  EXPECT_THAT(run.out, HasSubstr("相片：img\\P110105199003071239.bmp（"));
#else
  // The photo's name in the platform's own form, not the module's backslashes.
  EXPECT_THAT(run.out, HasSubstr("相片：img/P110105199003071239.bmp（"));
#endif
  EXPECT_THAT(run.out, HasSubstr("出生日期        1990年3月7日（19900307）"));
  EXPECT_THAT(run.out, HasSubstr("事件 1002（读到居民身份证）"));
  EXPECT_TRUE(fs::exists(work / "img/P110105199003071239.bmp"));
  EXPECT_FALSE(fs::exists(dist_ / "img"));
}

// `text` with Windows' line ends made plain ones.
std::string WithoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// `text` split into lines, without the carriage returns of Windows text output.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Whether `text` holds `line` as one whole line.
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& each : Lines(text)) {
    if (each == line) return true;
  }
  return false;
}

// While either stand-in is what the module binds, every command says "simulated reader" and
// check warns, naming the stand-ins; libraries without the simulated reader's mark (the vendor's,
// here the stand-ins built without it) are never called simulated.
TEST_F(CardlinkE2eTest, EveryCommandSaysWhenTheReaderIsSimulated) {
  struct Case {
    const char* deviceDir;
    bool simulated;
    std::vector<std::string> named;  // the stand-ins the warning names
  };
  std::vector<Case> cases = {{"sdt", true, {"sdtapi.dll", "WltRS.dll"}}};
#if defined(CARDLINK_UNMARKED_DIR)
  fs::copy(CARDLINK_UNMARKED_DIR, dist_ / "hardware/vendor");
  // Only the photo decoder is a stand-in: the reads are still simulated.
  fs::copy(CARDLINK_UNMARKED_DIR, dist_ / "hardware/half");
  fs::copy_file(dist_ / "hardware/sdt/WltRS.dll", dist_ / "hardware/half/WltRS.dll",
                fs::copy_options::overwrite_existing);
  cases.push_back({"vendor", false, {}});
  cases.push_back({"half", true, {"WltRS.dll"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceDir);
    // In English; the table of outcomes reads the simulated reader in both languages.
    const std::string dir = std::string(" --lang en --device-dir ") + c.deviceDir;
    const std::string readerLine =
        "Reader \"" + std::string(c.deviceDir) + "\" on port 1001 (USB 1), simulated reader";
    ToolRun check = Cardlink("check" + dir);
    EXPECT_EQ(check.exitCode, 0) << Describe(check);
    EXPECT_EQ(HasLine(check.out, readerLine), c.simulated) << Describe(check);
    const size_t warning = check.err.find("cardlink: warning: simulated reader: ");
    EXPECT_EQ(warning != std::string::npos, c.simulated) << Describe(check);
    for (const char* library : {"sdtapi.dll", "WltRS.dll"}) {
      bool named = std::find(c.named.begin(), c.named.end(), library) != c.named.end();
      EXPECT_EQ(check.err.find(library) != std::string::npos, named) << library;
    }
    ToolRun read = Cardlink("read" + dir);
    EXPECT_EQ(read.exitCode, 0) << Describe(read);
    EXPECT_EQ(HasLine(read.out, readerLine), c.simulated) << Describe(read);
    ToolRun info = Cardlink("info" + dir);
    EXPECT_EQ(info.out.find("Vendor libraries: simulated reader") != std::string::npos, c.simulated)
        << Describe(info);
    for (const char* command : {"read --json", "check --json", "info --json", "config --json"}) {
      ToolRun run = Cardlink(command + dir);
      EXPECT_EQ(run.document.value("simulated", !c.simulated), c.simulated)
          << command << ": " << Describe(run);
    }
  }
}

// Each case: what the simulated reader holds, the command, and the exact outcome. The rules of
// a read's outcome have their table in session/read_outcome_test.cc; here one read for each
// exit code, the photo decoder's failure (which only a read in a working folder shows) and the
// warning of a serial number that cannot be read.
TEST_F(CardlinkE2eTest, OutcomesAreExact) {
  fs::path openInside = fs::path(scratch_.path()) / "openinif.ini";
  std::ofstream(openInside) << "[common]\nopeninif=1\n";
  // In the default language, Chinese; usage errors are English, as the help is.
  const std::string readFailed = "cardlink: 未读到证件：";
  const std::string noCard = "读卡器上没有证件：请将证件放在读卡器上，或取下证件后重新放好";
  const std::string readSn2Warning =
      "cardlink: 警告：--read-sn 2：只有在厂商库自行打开端口的模式下（[common] "
      "openinif=1）才使用串口，而 " +
      dist_.string() + "/hardware/sdt/device.ini" +
      " 中 openinif=0：必需的卡序列号永远读不到，所以每次读完证件后都会失败";
  struct Case {
    const char* name;
    std::vector<std::string> sim;  // `cardlink sim` commands first
    std::string args;
    int exitCode;
    std::string stderrLine;  // a whole line of stderr
    const char* outcome;     // JSON "outcome" (null: not checked)
    std::string lastError;   // JSON "lastError" (empty: not checked)
  };
  const std::vector<Case> cases = {
    {"no card", {"card none"}, "read --json", 1, readFailed + noCard, "failed", noCard},
    {"photo decoder fails",
     {"inject GetBmp -4"},
     "read --json",
     1,
     // The card was read: no "no identity card" before the reason.
     "cardlink: "
     "证件已读取，但厂商的相片解码库（WltRS.dll）未能解出相片：请取下证件后重新放好；如果仍然失败，"
     "请检查 WltRS.dll",
     "failed",
     "证件已读取，但厂商的相片解码库（WltRS."
     "dll）未能解出相片：请取下证件后重新放好；如果仍然失败，请检查 "
     "WltRS.dll"},
    {"required serial number without the open-inside mode",
     {},
     "read --json --read-sn 2",
     1,
     readSn2Warning,
     "serial-missing",
     "证件已读取，但没有读到卡序列号：只有在厂商库自行打开端口的模式下（[common] openinif=1）"
     "才通过串口读取卡序列号，本次没有读取"},
#if !defined(_WIN32)
    {"IC card",
     {"card ic 42", "serial on"},
     "read --json --read-sn 10 --config " + Quoted(openInside.string()),
     5,
     "",
     "ic-card",
     "读卡器上没有证件，读到的是一张 IC 卡，卡号 0000000042"},
#endif
    {"no reader", {"port none"}, "read --json", 3, "", "none", ""},
    {"negative repeat",
     {},
     "read --repeat -1",
     2,
     "cardlink: --repeat：“-1”不是 0..1000000 范围内的整数",
     nullptr,
     ""},
    {"option without its value",
     {},
     "read --json --type",
     2,
     "cardlink: --type 需要一个值（N）",
     "none",
     "--type 需要一个值（N）"},
    {"misspelt command", {}, "reed", 2, "cardlink: “reed”不是命令", nullptr, ""},
    {"no command", {}, "", 2, "cardlink: 没有指定命令", nullptr, ""},
    {"unknown catalogue",
     {},
     "read --lang fr",
     2,
     "cardlink: 没有名为“fr”的翻译文件（可用的有：en、zh_CN；要用其他文件，请写明它的路径，例如 "
     "./fr）",
     nullptr,
     ""},
    {"catalogue file that is missing",
     {},
     "read --lang ./en",
     2,
     "cardlink: 没有翻译文件 ./en",
     nullptr,
     ""},
    {"missing configuration",
     {},
     "read --config /no/such/file.ini",
     2,
     "cardlink: 没有设备配置文件 /no/such/file.ini",
     nullptr,
     ""},
    {"bad answer", {}, "read --answer maybe", 2, "", nullptr, ""},
    {"unknown sample card", {}, "sim card bogus", 2, "", nullptr, ""},
    {"port out of range", {}, "sim port 17", 2, "", nullptr, ""},
    {"injection code not a number", {}, "sim inject SDT_OpenPort x", 2, "", nullptr, ""},
    {"injection count beyond its limit",
     {},
     "sim inject SDT_OpenPort 2 1000001",
     2,
     "cardlink: sim inject takes: inject ENTRY CODE [TIMES], or inject none  (ENTRY: "
     "SDT_OpenPort ... GetBmp); times is not a whole number 1..1000000",
     nullptr,
     ""},
    {"an option of another command",
     {},
     "check --type 2",
     2,
     "cardlink: 多余的参数：--type 2",
     nullptr,
     ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    for (const std::string& sim : c.sim) ASSERT_EQ(Cardlink("sim " + sim).exitCode, 0) << sim;
    ToolRun run = Cardlink(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    if (!c.stderrLine.empty()) {
      EXPECT_TRUE(HasLine(run.err, c.stderrLine)) << c.stderrLine << "\n" << Describe(run);
    }
    if (c.outcome != nullptr) {
      ASSERT_TRUE(run.document.is_object()) << Describe(run);
      EXPECT_EQ(run.document["outcome"], c.outcome) << Describe(run);
      EXPECT_EQ(run.document["result"], false);
      EXPECT_EQ(run.document["interrupted"], false);
      if (!c.lastError.empty()) {
        EXPECT_EQ(run.document["lastError"], c.lastError);
      }
    }
    // Every error is one line, said once, followed by the command's usage on a usage error.
    if (c.exitCode == 2) {
      EXPECT_THAT(run.err, HasSubstr("\n用法：cardlink ")) << Describe(run);
      EXPECT_EQ(run.err.find("cardlink: "), run.err.rfind("cardlink: ")) << Describe(run);
    }
  }
}

TEST_F(CardlinkE2eTest, IcCardReadHasItsOwnOutcome) {
#if defined(_WIN32)
  GTEST_SKIP() << "the virtual serial reader needs a pseudo-terminal";
#else
  fs::path openInside = fs::path(scratch_.path()) / "openinif.ini";
  std::ofstream(openInside) << "[common]\nopeninif=1\n";
  ASSERT_EQ(Cardlink("sim card ic").exitCode, 0);
  ASSERT_EQ(Cardlink("sim serial on").exitCode, 0);
  ToolRun text = Cardlink("read --lang en --read-sn 10 --config " + Quoted(openInside.string()));
  EXPECT_EQ(text.exitCode, 5) << Describe(text);
  EXPECT_TRUE(HasLine(text.out, "IC card (no identity card): number 0305419896")) << text.out;
  EXPECT_TRUE(HasLine(text.out, "Event 1003 (IC card read): number 0305419896")) << text.out;
  EXPECT_TRUE(text.err.empty()) << text.err;
#endif
}

// Whether every line of `text` is in one language, English or Chinese, once card data and
// file paths are taken out (`data`: texts of the card, which are what they are). Chinese lines
// may hold the names of files, libraries, settings and the like; English ones no Chinese at
// all. *offending gets the first line that is not.
bool InOneLanguage(std::string text, bool english, const std::vector<std::string>& data,
                   std::string* offending) {
  for (const std::string& value : data) {
    for (size_t at; !value.empty() && (at = text.find(value)) != std::string::npos;) {
      text.erase(at, value.size());
    }
  }
  // Paths: from a slash or backslash to the next blank or bracket.
  text = std::regex_replace(text, std::regex(R"([^\s（(]*[/\\][^\s）)，。：；]*)"), " ");
  static const std::set<std::string> names = {
      "cardlink", "sdt",   "USB",  "COM",  "img",  "bmp", "dll",  "WltRS",
      "sdtapi",   "zp",    "wlt",  "IC",   "SAM",  "V",   "ini",  "openinif",
      "common",   "error", "Ctrl", "type", "read", "sn",  "Host", "Origin"};
  for (const std::string& line : Lines(text)) {
    bool chinese = false;
    bool englishWord = false;
    for (size_t i = 0; i < line.size();) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if ((c >> 4) == 0xE && i + 2 < line.size()) {
        unsigned code = (c & 0x0Fu) << 12 | (line[i + 1] & 0x3Fu) << 6 | (line[i + 2] & 0x3Fu);
        // CJK, their punctuation and full-width forms.
        chinese =
            chinese || (code >= 0x2E80 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFFEF);
        i += 3;
        continue;
      }
      if (std::isalpha(c) != 0) {
        size_t end = i;
        while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end])) != 0) ++end;
        const std::string word = line.substr(i, end - i);
        englishWord = englishWord || (word.size() > 1 && names.count(word) == 0);
        i = end;
        continue;
      }
      i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : 4;
    }
    if (english ? chinese : englishWord) {
      *offending = line;
      return false;
    }
  }
  return true;
}

// Each outcome of a read in each language: the operator's lines all in the one language the
// rule gives (--lang, else the locale, else Chinese), and the same reason for programs whatever
// the language. Exit codes stay what they were.
TEST_F(CardlinkE2eTest, EachOutcomeSpeaksOneLanguageWithOneReason) {
  struct Outcome {
    const char* name;
    const char* sim;  // a `cardlink sim` command first, or nullptr
    std::string args;
    int exitCode;
    const char* reason;   // "reason" of the document; "" after a good read
    bool inWork;          // read in a working folder whose img is a file, so no photo is filed
    bool withoutDecoder;  // WltRS.dll taken away
  };
  const Outcome outcomes[] = {
      {"a good read", nullptr, "", 0, "ok", false, false},
      {"no card", "card none", "", 1, "no-card", false, false},
      {"unsupported card type", nullptr, "--type 2", 1, "card-type-unsupported", false, false},
      {"decoder failure", "inject GetBmp -4", "", 1, "photo-decode-failed", false, false},
      {"photo not filed", nullptr, "", 4, "photo-not-filed", true, false},
      {"reader not found", "port none", "", 3, "reader-not-found", false, false},
      {"library not loaded", nullptr, "", 3, "library-not-loaded", false, true},
  };
  struct Language {
    const char* name;
    std::string before;  // put before the tool: the environment it runs with
    std::string args;
    bool english;
  };
  const std::vector<Language> languages = {
#if !defined(_WIN32)
    {"LANG=zh_CN.UTF-8", "LANG=zh_CN.UTF-8 ", "", false},
    {"LANG=en_US.UTF-8", "LANG=en_US.UTF-8 ", "", true},
    {"LANG=C", "LANG=C ", "", false},
    {"--lang zh_CN under an English locale", "LANG=en_US.UTF-8 ", "--lang zh_CN", false},
#endif
    {"--lang en", "", "--lang en", true},
    {"no locale", "", "", false},
  };
  // The default card's texts, which no language changes.
  ToolRun good = Cardlink("read --json");
  ASSERT_EQ(good.exitCode, 0) << Describe(good);
  std::vector<std::string> data = good.document["fields"].get<std::vector<std::string>>();
  data.push_back(dist_.string());
  // The region's name comes from the region table, in Chinese in every language.
  data.push_back(good.document["region"]["name"].get<std::string>());

  const fs::path work = fs::path(scratch_.path()) / "work";
  const fs::path decoder = dist_ / "hardware/sdt/WltRS.dll";
  const fs::path aside = fs::path(scratch_.path()) / "WltRS.dll";
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    if (o.sim != nullptr) {
      ASSERT_EQ(Cardlink(std::string("sim ") + o.sim).exitCode, 0);
    }
    fs::remove_all(work);
    fs::create_directories(work);
    if (o.inWork) std::ofstream(work / "img") << "x";
    if (o.withoutDecoder) fs::rename(decoder, aside);
    for (const Language& l : languages) {
      SCOPED_TRACE(l.name);
      const std::string args = "read --prompt-error " + o.args + " " + l.args;
      ToolRun text = Cardlink(args, work, "", l.before);
      EXPECT_EQ(text.exitCode, o.exitCode) << Describe(text);
      std::string offending;
      EXPECT_TRUE(InOneLanguage(text.out + text.err, l.english, data, &offending))
          << "not in one language: " << offending << "\n"
          << Describe(text);

      ToolRun json = Cardlink(args + " --json", work, "", l.before);
      EXPECT_EQ(json.exitCode, o.exitCode) << Describe(json);
      ASSERT_TRUE(json.document.is_object()) << Describe(json);
      EXPECT_EQ(json.document.value("reason", ""), o.reason) << Describe(json);
      std::string texts = json.document["lastError"].get<std::string>() + "\n" +
                          json.document.value("photoError", "") + "\n";
      for (const auto& m : json.document["messages"]) texts += m["text"].get<std::string>() + "\n";
      for (const auto& w : json.document["warnings"]) texts += w.get<std::string>() + "\n";
      for (const auto& p : json.document.value("libraryProblems", json::array())) {
        texts += p.get<std::string>() + "\n";
      }
      EXPECT_TRUE(InOneLanguage(texts, l.english, data, &offending))
          << "not in one language: " << offending << "\n"
          << Describe(json);
      // A failure has its text for the operator beside the reason.
      if (o.exitCode != 0) {
        EXPECT_NE(texts.find_first_not_of('\n'), std::string::npos);
      }
    }
    if (o.withoutDecoder) fs::rename(aside, decoder);
  }
}

// check's diagnoses in each language: a decoder that exports its entry only under a decorated
// name and a shared hardware file that is not read (a folder) are said in the run's language,
// every line of it.
TEST_F(CardlinkE2eTest, CheckSpeaksOneLanguageOfLibrariesAndFilesNotRead) {
  const fs::path fixtures = CARDLINK_FIXTURE_DIR;
  struct Language {
    const char* name;
    std::string before;
    std::string args;
    bool english;
    std::vector<std::string> words;  // what check says of the decoder and of the file
  };
  const std::vector<std::string> chinese = {"WltRS.dll 无法使用", "经过修饰的名称",
                                            "共用硬件配置文件", "未被读取（不是普通文件）",
                                            "其中的设置都按默认值处理"};
  const std::vector<Language> languages = {
#if !defined(_WIN32)
    {"LANG=zh_CN.UTF-8", "LANG=zh_CN.UTF-8 ", "", false, chinese},
#endif
    {"no locale", "", "", false, chinese},
    {"--lang en",
     "",
     "--lang en",
     true,
     {"WltRS.dll will not work", "it exports decorated names instead", "the shared hardware file",
      "is not read (not a regular file): its keys take their defaults"}},
  };
  const fs::path decoder = dist_ / "hardware/sdt/WltRS.dll";
  const fs::path aside = fs::path(scratch_.path()) / "WltRS.dll";
  fs::rename(decoder, aside);
  fs::copy_file(fixtures / "decorated.dll", decoder);
  const fs::path shared = dist_ / "config/hardware.ini";
  const fs::path sharedAside = fs::path(scratch_.path()) / "hardware.ini";
  const bool sharedExisted = fs::exists(shared);
  if (sharedExisted) fs::rename(shared, sharedAside);
  fs::create_directories(shared);
  // The decorated names differ between builds; they are names, in no language.
  const std::vector<std::string> data = {dist_.string(), "_Z6GetBmpPci", "_GetBmp@8", "GetBmp@8",
                                         "GetBmp"};
  for (const Language& l : languages) {
    SCOPED_TRACE(l.name);
    ToolRun check = Cardlink("check " + l.args, fs::path(), "", l.before);
    EXPECT_EQ(check.exitCode, 1) << Describe(check);
    for (const std::string& words : l.words) {
      EXPECT_THAT(check.out + check.err, HasSubstr(words)) << Describe(check);
    }
    std::string offending;
    EXPECT_TRUE(InOneLanguage(check.out + check.err, l.english, data, &offending))
        << "not in one language: " << offending << "\n"
        << Describe(check);
  }
  fs::remove_all(shared);
  if (sharedExisted) fs::rename(sharedAside, shared);
  fs::remove(decoder);
  fs::rename(aside, decoder);
}

TEST_F(CardlinkE2eTest, RepeatedNoticesAreCountedOnce) {
  // No reader on any port: every port is tried and fails; the question that follows only
  // steers a later initialisation, so a one-shot command answers it without asking.
  ASSERT_EQ(Cardlink("sim port none").exitCode, 0);
  ToolRun run = Cardlink("read --json");
  EXPECT_EQ(run.exitCode, 3) << Describe(run);
  const json& messages = run.document["messages"];
  ASSERT_FALSE(messages.empty()) << Describe(run);
  EXPECT_EQ(messages.back()["form"], "question");
  EXPECT_EQ(messages.back()["answer"], "no");
  EXPECT_EQ(messages.back()["count"], 1);
  std::set<std::string> texts;
  for (const json& m : messages) {
    EXPECT_TRUE(texts.insert(m["form"].get<std::string>() + m["text"].get<std::string>()).second)
        << "listed twice: " << m.dump();
  }
  // On the terminal: no question asked, no line repeated.
  ToolRun text = Cardlink("read --lang en");
  EXPECT_EQ(text.exitCode, 3) << Describe(text);
  std::set<std::string> seen;
  for (const std::string& line : Lines(text.err)) {
    EXPECT_TRUE(seen.insert(line).second) << "printed twice: " << line;
  }
  // The question the tool answered is shown as its notice and the answer: no question that
  // the operator never saw.
  EXPECT_THAT(text.err, HasSubstr("(not asked: the tool answered no, so later initialisations"));
  EXPECT_THAT(text.err, Not(HasSubstr("next time?")));
  EXPECT_THAT(text.err, Not(HasSubstr("[question]")));
  EXPECT_THAT(text.err,
              HasSubstr("could not be initialised (the reader's message above says why)"));
}

TEST_F(CardlinkE2eTest, CheckShowsWhatCheckSaw) {
  // No identifier is read during the initialisation, so check() makes the first read, which
  // fails; the tool must not read it again and show an identifier check() never got.
  fs::path config = fs::path(scratch_.path()) / "noid.ini";
  std::ofstream(config) << "[common]\ncheck-dev-id=0\n";
  ASSERT_EQ(Cardlink("sim inject SDT_GetSAMIDToStr 1").exitCode, 0);
  ToolRun json = Cardlink("check --json --config " + Quoted(config.string()));
  EXPECT_EQ(json.exitCode, 1) << Describe(json);
  EXPECT_EQ(json.document["error"], "1");
  EXPECT_EQ(json.document["deviceId"], "");
  ToolRun text = Cardlink("check --lang en --config " + Quoted(config.string()));
  EXPECT_TRUE(HasLine(text.out, "Device identifier: none (the reader gave none)")) << text.out;
  EXPECT_TRUE(HasLine(text.out, "error: 1 (the reader does not answer)")) << text.out;
}

TEST_F(CardlinkE2eTest, ConfigShowsEachValueAsTheModuleReadsIt) {
  fs::path config = fs::path(scratch_.path()) / "odd.ini";
  std::ofstream(config) << "[port]\nfix=0x3E9\nstart=5\ncombaud=4294968297\n[common]\n"
                           "check-dev-id=abc\ntry-find-card-delay=-5\nread-delay=20000\n";
  ToolRun run = Cardlink("config --json --lang en --config " + Quoted(config.string()));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  struct Expected {
    const char* key;
    json text;
    int value;
    std::string warning;
  };
  const Expected expected[] = {
      {"start", "5", 5, ""},
      {"fix", "0x3E9", 0, "not a plain decimal number; the module reads it as 0"},
      {"combaud", "4294968297", 1001,
       "does not fit in a 32-bit number; the module reads it as 1001"},
      {"openinif", nullptr, 0, ""},
      {"check-dev-id", "abc", 0, "not a plain decimal number; the module reads it as 0"},
      {"try-find-card-delay", "-5", -5, "outside its range (0..10000 milliseconds)"},
      {"read-delay", "20000", 10000, "outside its range (0..10000 milliseconds)"},
      {"OPEN_WHEN_EACH_READ", "0", 0, ""},
  };
  const json& keys = run.document["keys"];
  ASSERT_EQ(keys.size(), 13u) << Describe(run);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    const json* found = nullptr;
    for (const json& key : keys) {
      if (key["key"] == e.key) found = &key;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["text"], e.text);
    EXPECT_EQ((*found)["value"], e.value);
    EXPECT_EQ((*found)["warning"], e.warning);
  }
  // The same warnings, one line each, on stderr of the text form and of check.
  ToolRun text = Cardlink("config --lang en --config " + Quoted(config.string()));
  EXPECT_TRUE(HasLine(text.err, "cardlink: warning: " + config.string() +
                                    " [port] fix=0x3E9: not a plain decimal number; the module "
                                    "reads it as 0"))
      << text.err;
  ToolRun check = Cardlink("check --json --config " + Quoted(config.string()));
  EXPECT_EQ(check.document["warnings"].size(), 5u) << Describe(check);
}

// Each file the host or the simulated reader would read, made something that is not read (a
// FIFO, a link to /dev/zero, a folder, a file over 1 MiB): every command names it with its
// reason, and config shows its keys as not read. A catalogue or configuration file named on the
// command line is a usage error that says the same.
TEST_F(CardlinkE2eTest, FilesThatAreNotReadAreNamed) {
  enum class Kind { kFifo, kDevZero, kFolder, kOversized };
  struct KindCase {
    const char* name;
    Kind kind;
    const char* reason;
    const char* zhReason;
  };
  const std::vector<KindCase> kinds = {
#if !defined(_WIN32)
    {"FIFO", Kind::kFifo, "not a regular file", "不是普通文件"},
    {"link to /dev/zero", Kind::kDevZero, "not a regular file", "不是普通文件"},
#endif
    {"folder", Kind::kFolder, "not a regular file", "不是普通文件"},
    {"oversized", Kind::kOversized, "larger than 1048576 bytes", "大于 1048576 字节"},
  };
  // Puts the hostile kind of file at `path`; the oversized one holds a valid profile first.
  auto make = [](const fs::path& path, Kind kind) {
    fs::create_directories(path.parent_path());
    switch (kind) {
      case Kind::kFifo:
#if !defined(_WIN32)
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
#endif
        break;
      case Kind::kDevZero:
        fs::create_symlink("/dev/zero", path);
        break;
      case Kind::kFolder:
        fs::create_directory(path);
        break;
      case Kind::kOversized:
        std::ofstream(path) << "[common]\ndebug=1\n[COMMON]\nOPEN_WHEN_EACH_READ=1\n"
                            << std::string(1100 * 1024, ';') << "\n";
        break;
    }
  };
  struct FileCase {
    const char* file;  // under the program folder
    const char* role;
    const char* configShows;  // a key of the file as config lists it, or null
  };
  const FileCase files[] = {
      {"hardware/sdt/device.ini", "the device configuration file ", "debug"},
      {"config/hardware.ini", "the shared hardware file ", "OPEN_WHEN_EACH_READ"},
      {"hardware/sdt/sim.ini", "the simulated reader's scenario ", nullptr},
      {"hardware/sdt/card.ini", "the simulated reader's card file ", nullptr},
  };
  // Paths compared with forward slashes: on Windows the tool joins the program folder and a
  // file's place under it with either.
  auto Slashed = [](std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  };
  // A run that waits for a FIFO's writer would hang: `timeout` makes that exit 124.
#if defined(_WIN32)
  const std::string limit;
#else
  const std::string limit = "timeout 20 ";
#endif
  const fs::path aside = fs::path(scratch_.path()) / "aside";
  for (const FileCase& f : files) {
    for (const KindCase& k : kinds) {
      SCOPED_TRACE(std::string(f.file) + " as a " + k.name);
      const fs::path path = dist_ / f.file;
      const bool existed = fs::exists(path);
      if (existed) fs::rename(path, aside);
      if (std::string(f.file) == "hardware/sdt/card.ini") {
        std::ofstream(dist_ / "hardware/sdt/sim.ini") << "[card]\nfile=card.ini\n";
      }
      make(path, k.kind);
      const std::string warning =
          std::string("cardlink: warning: ") + f.role +
          Slashed((fs::weakly_canonical(path.parent_path()) / path.filename()).string()) +
          " is not read (" + k.reason + ")";
      for (const char* command : {"read", "check", "config", "info"}) {
        SCOPED_TRACE(command);
        ToolRun run = Cardlink(std::string(command) + " --lang en", fs::path(), "", limit);
        EXPECT_THAT(Slashed(run.err), HasSubstr(warning)) << Describe(run);
        if (std::string(command) == "config" && f.configShows != nullptr) {
          bool shown = false;
          for (const std::string& line : Lines(run.out)) {
            shown =
                shown || (line.find(std::string(" ") + f.configShows + " ") != std::string::npos &&
                          line.find("(file not read: default)") != std::string::npos);
          }
          EXPECT_TRUE(shown) << run.out;
        }
      }
      fs::remove_all(path);
      if (existed) fs::rename(aside, path);
      fs::remove(dist_ / "hardware/sdt/sim.ini");
    }
  }
  // Named on the command line: a usage error with the reason.
  for (const KindCase& k : kinds) {
    SCOPED_TRACE(k.name);
    const fs::path config = fs::path(scratch_.path()) / "given.ini";
    const fs::path catalogue = dist_ / "lang/fr.ini";
    make(config, k.kind);
    make(catalogue, k.kind);
    ToolRun run = Cardlink("read --config " + Quoted(config.string()), fs::path(), "", limit);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("cardlink: 设备配置文件 " + config.string() + " 未被读取（" +
                                   k.zhReason + "）"));
    run = Cardlink("info --lang fr", fs::path(), "", limit);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_THAT(
        Slashed(run.err),
        HasSubstr("cardlink: 翻译文件 " +
                  Slashed((fs::weakly_canonical(catalogue.parent_path()) / "fr.ini").string()) +
                  " 未被读取（" + k.zhReason + "）"));
    fs::remove_all(config);
    fs::remove_all(catalogue);
  }
}

// Find tries and waits that add up to more than a minute per read are said by config and check,
// with how long a read without a card then waits; the defaults say nothing.
TEST_F(CardlinkE2eTest, ConfigAndCheckSayWhenAReadWaitsMoreThanAMinute) {
  const fs::path config = fs::path(scratch_.path()) / "long.ini";
  std::ofstream(config) << "[common]\ntry-find-card-count=1000\ntry-find-card-delay=2000\n";
  const std::string warning = "cardlink: warning: " + config.string() +
                              ": try-find-card-count=1000, try-find-card-delay=2000 and "
                              "read-delay=0: a read without a card waits 2000 s (0 h 33 min 20 s)";
  for (const char* command : {"config", "check"}) {
    SCOPED_TRACE(command);
    ToolRun run = Cardlink(std::string(command) + " --lang en --config " + Quoted(config.string()));
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(warning)) << Describe(run);
    EXPECT_THAT(Cardlink(command).err, Not(HasSubstr("more than a minute")));
  }
}

TEST_F(CardlinkE2eTest, MissingStandInLibraryGivesMessage87AndExitCode3) {
  for (const char* library : {"sdtapi.dll", "WltRS.dll"}) {
    SCOPED_TRACE(library);
    fs::path path = dist_ / "hardware/sdt" / library;
    fs::path aside = fs::path(scratch_.path()) / library;
    fs::rename(path, aside);
    ToolRun run = Cardlink("read --json");
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    EXPECT_EQ(run.document["initialized"], false);
    EXPECT_EQ(run.document["result"], false);
    ASSERT_EQ(run.document["messages"].size(), 1u) << Describe(run);
    EXPECT_EQ(run.document["messages"][0]["form"], "notice");
    EXPECT_EQ(run.document["messages"][0]["text"], kLibraryMissing);
    EXPECT_EQ(run.document["lastError"], kLibraryMissing);
    EXPECT_THAT(run.err, HasSubstr(kLibraryMissing));
    fs::rename(aside, path);
  }
}

// Each kind of bad library, in the place of the vendor's interface library or of the module:
// `cardlink check` says why in plain words (for the vendor library before it loads anything,
// and again with the system's reason after the module's message 87, which stays as it is).
TEST_F(CardlinkE2eTest, SaysWhyALibraryWillNotLoad) {
#if defined(_WIN32)
  const std::string libraryEnding = ".dll";
  const std::string module = "cardlink_SDT.dll";
#else
  const std::string libraryEnding = ".so";
  const std::string module = "cardlink_SDT.so";
#endif
  const std::string bits = std::to_string(sizeof(void*) * 8);
  const std::string otherBits = sizeof(void*) == 8 ? "32" : "64";
  const std::string wrongBitness =
      "it is a " + otherBits + "-bit library and this is a " + bits + "-bit program";
#if defined(_WIN32)
  const std::string otherBitnessImage = testsupport::OtherBitnessPeImage();
#else
  const std::string otherBitnessImage = testsupport::OtherBitnessElfImage();
#endif
  const std::string realVendorLibrary = ReadFile(dist_ / "hardware/sdt/sdtapi.dll");
  // The stand-in with the simulator it imports renamed to one that is nowhere (the library
  // search of the Windows build under test also looks in the build's bin/).
  std::string needsMissing = realVendorLibrary;
  const std::string imported = "libsdtsim" + libraryEnding;
  const std::string absent = "libsdtmis" + libraryEnding;
  for (size_t at = needsMissing.find(imported); at != std::string::npos;
       at = needsMissing.find(imported, at)) {
    needsMissing.replace(at, absent.size(), absent);
  }
  ASSERT_NE(needsMissing, realVendorLibrary);
  enum class Damage { kRemove, kFolder, kContent };
  struct Case {
    const char* name;
    std::string file;  // under the program folder
    Damage damage;
    std::string content;
    std::string words;  // what the tool says about the file
  };
  const std::vector<Case> cases = {
      {"missing", "hardware/sdt/sdtapi.dll", Damage::kRemove, "", "the file is missing"},
      {"other bitness", "hardware/sdt/sdtapi.dll", Damage::kContent, otherBitnessImage,
       wrongBitness},
      {"other system", "hardware/sdt/sdtapi.dll", Damage::kContent,
#if defined(_WIN32)
       testsupport::ElfImage(64, testsupport::kElfMachineX86_64), "it is a Linux library"
#else
       testsupport::PeImage(64, testsupport::kPeMachineAmd64), "it is a Windows DLL"
#endif
      },
      {"missing dependency", "hardware/sdt/sdtapi.dll", Damage::kContent, needsMissing,
       "a library it depends on is missing: " + absent},
      {"not a library", "hardware/sdt/sdtapi.dll", Damage::kContent, "[port]\nport=1001\n",
       "it is not a library"},
      {"a folder", "hardware/sdt/sdtapi.dll", Damage::kFolder, "", "it is a folder, not a library"},
      {"truncated", "hardware/sdt/sdtapi.dll", Damage::kContent, realVendorLibrary.substr(0, 5000),
       "the file is truncated"},
      {"module of the other bitness", module, Damage::kContent, otherBitnessImage,
       "the plug-in module "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = dist_ / c.file;
    fs::path aside = fs::path(scratch_.path()) / "aside";
    fs::rename(path, aside);
    if (c.damage == Damage::kFolder) fs::create_directory(path);
    if (c.damage == Damage::kContent) std::ofstream(path, std::ios::binary) << c.content;

    ToolRun run = Cardlink("check --json --lang en");
    EXPECT_EQ(run.exitCode, 3) << Describe(run);
    ASSERT_TRUE(run.document.is_object()) << Describe(run);
    std::string problems = run.document["libraryProblems"].dump();
    EXPECT_THAT(problems, HasSubstr(c.words)) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(c.words));
    if (c.file == module) {
      EXPECT_THAT(problems, HasSubstr(wrongBitness));
      EXPECT_THAT(run.document["lastError"].get<std::string>(), HasSubstr(wrongBitness));
    } else {
      // The module's own notice is unchanged: message 87, once.
      EXPECT_THAT(problems, HasSubstr("sdtapi.dll will not load"));
      ASSERT_EQ(run.document["messages"].size(), 1u) << Describe(run);
      EXPECT_EQ(run.document["messages"][0]["text"], kLibraryMissingEn);
      EXPECT_EQ(run.document["lastError"], kLibraryMissingEn);
    }
    fs::remove_all(path);
    fs::rename(aside, path);
  }
  ToolRun healthy = Cardlink("check --json");
  EXPECT_EQ(healthy.exitCode, 0) << Describe(healthy);
  EXPECT_FALSE(healthy.document.contains("libraryProblems")) << Describe(healthy);
}

// A module that does not load, or loads and registers no reader, stops every command that loads
// it alike: read and info with exit code 3 and "module-not-loaded", the service before it
// serves with the same exit code, all three with the same words.
TEST_F(CardlinkE2eTest, AModuleThatGivesNoReaderStopsTheToolAndTheServiceAlike) {
#if defined(_WIN32)
  const fs::path module = dist_ / "cardlink_SDT.dll";
#else
  const fs::path module = dist_ / "cardlink_SDT.so";
#endif
  struct Case {
    const char* name;
    const char* fixture;  // in the module's place; null: no module
    const char* words;
  };
  const Case cases[] = {
      {"no module", nullptr, "cannot load the plug-in module"},
      {"a library without a reader", "none.dll", "registered no card reader"},
  };
  const fs::path aside = fs::path(scratch_.path()) / "module-aside";
  fs::rename(module, aside);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fixture != nullptr) fs::copy_file(fs::path(CARDLINK_FIXTURE_DIR) / c.fixture, module);
    ToolRun read = Cardlink("read --json --lang en");
    EXPECT_EQ(read.exitCode, 3) << Describe(read);
    ASSERT_TRUE(read.document.is_object()) << Describe(read);
    EXPECT_EQ(read.document["reason"], "module-not-loaded");
    const std::string error = read.document["lastError"].get<std::string>();
    EXPECT_THAT(error, HasSubstr(c.words));
    EXPECT_THAT(read.err, HasSubstr(error));
    ToolRun info = Cardlink("info --json --lang en", fs::path(), "-info");
    EXPECT_EQ(info.exitCode, 3) << Describe(info);
    EXPECT_EQ(info.document, json({{"reason", "module-not-loaded"}, {"lastError", error}}));
    ToolRun serve = Cardlink("serve --listen 127.0.0.1:0 --lang en", fs::path(), "-serve");
    EXPECT_EQ(serve.exitCode, 3) << Describe(serve);
    EXPECT_THAT(serve.err, HasSubstr(error)) << Describe(serve);
    fs::remove(module);
  }
  fs::rename(aside, module);
}

// A vendor library that loads but lacks its entries under their plain names: check says which
// (and what decorated names stand in their place) once, before it loads anything, and a read
// says it after the failed initialisation or the failed decode, where the module's own notices
// speak only of the port or of the photo.
TEST_F(CardlinkE2eTest, SaysWhichEntriesALibraryLacks) {
  const fs::path fixtures = CARDLINK_FIXTURE_DIR;
#if defined(_WIN32) && defined(__i386__)
  const std::string decoratedOpen = "SDT_OpenPort@4";
  const std::string decoratedGetBmp = "GetBmp@8";
#elif defined(_WIN32)
  const std::string decoratedOpen = "_SDT_OpenPort@4";
  const std::string decoratedGetBmp = "_GetBmp@8";
#else
  const std::string decoratedOpen = "_Z12SDT_OpenPorti";
  const std::string decoratedGetBmp = "_Z6GetBmpPci";
#endif
  const std::string plainNames = "the library must export the plain names";
  struct Case {
    const char* name;
    const char* library;  // under hardware/sdt/
    const char* fixture;
    std::vector<std::string> words;  // what check and read say about the library
    int checkExit;
    int readExit;
  };
  const Case cases[] = {
      {"interface library without the entries",
       "sdtapi.dll",
       "none.dll",
       {"sdtapi.dll will not work", "exports none of its 17 entries"},
       3,
       3},
      {"interface library with decorated names",
       "sdtapi.dll",
       "decorated.dll",
       {"sdtapi.dll will not work", "exports none of its 17 entries", decoratedOpen, plainNames},
       3,
       3},
      {"decoder without GetBmp",
       "WltRS.dll",
       "none.dll",
       {"WltRS.dll will not work", "does not export GetBmp under that name"},
       1,
       1},
      {"decoder with a decorated GetBmp",
       "WltRS.dll",
       "decorated.dll",
       {"WltRS.dll will not work", decoratedGetBmp, plainNames},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dist_ / "hardware/sdt" / c.library;
    const fs::path aside = fs::path(scratch_.path()) / "aside";
    fs::rename(path, aside);
    fs::copy_file(fixtures / c.fixture, path);

    ToolRun check = Cardlink("check --lang en");
    EXPECT_EQ(check.exitCode, c.checkExit) << Describe(check);
    for (const std::string& words : c.words) {
      EXPECT_THAT(check.err, HasSubstr(words)) << Describe(check);
    }
    // Said once.
    EXPECT_EQ(check.err.find(c.words[0]), check.err.rfind(c.words[0])) << Describe(check);

    ToolRun read = Cardlink("read --json --lang en");
    EXPECT_EQ(read.exitCode, c.readExit) << Describe(read);
    ASSERT_TRUE(read.document.is_object()) << Describe(read);
    const std::string said = read.document.value("libraryProblems", json::array()).dump() +
                             read.document["lastError"].get<std::string>();
    for (const std::string& words : c.words) EXPECT_THAT(said, HasSubstr(words)) << Describe(read);
    EXPECT_FALSE(fs::exists(dist_ / "img"));

    fs::remove(path);
    fs::rename(aside, path);
  }
}

TEST_F(CardlinkE2eTest, NoReaderAsksWhetherToKeepPrompting) {
  ASSERT_EQ(Cardlink("sim port none").exitCode, 0);
  ToolRun run = Cardlink("read --json --answer yes");
  EXPECT_EQ(run.exitCode, 3) << Describe(run);
  ASSERT_GE(run.document["messages"].size(), 1u) << Describe(run);
  const json& question = run.document["messages"].back();
  EXPECT_EQ(question["form"], "question");
  EXPECT_EQ(question["buttons"], 4);
  EXPECT_EQ(question["answer"], "yes");
  EXPECT_THAT(question["text"].get<std::string>(),
              HasSubstr("配置文件=" + dist_.string() + "/hardware/sdt/device.ini"));
  // The reason is the notice the question carries: no question that nobody was asked.
  const std::string text = question["text"];
  EXPECT_EQ(run.document["lastError"], text.substr(0, text.rfind("。") + std::string("。").size()));
}

// The catalogues of the program folder: the English one changes the module's texts, the
// Chinese one gives the module's own default texts.
TEST_F(CardlinkE2eTest, CataloguesTranslateTheTexts) {
  struct Case {
    const char* lang;
    const char* missingLibrary;  // message 87
    const char* cardReadFailed;  // the text of result code 65
    const char* readFailed;      // message 489
  };
  const Case cases[] = {
      {"en", "Loading the identity card reader libraries (sdtapi.dll, WltRS.dll) failed!",
       "Reading the card failed",
       "The identity card reader could not read the card. Place the card on the reader, or take "
       "it off and place it again!"},
      {"lang/en.ini", "Loading the identity card reader libraries (sdtapi.dll, WltRS.dll) failed!",
       "Reading the card failed",
       "The identity card reader could not read the card. Place the card on the reader, or take "
       "it off and place it again!"},
      {"zh_CN", kLibraryMissing, "读证/卡操作失败", kReadFailed},
  };
  // A file named like a catalogue in the current folder is not one: a name means the program
  // folder's catalogue.
  std::ofstream(dist_ / "en") << "not a catalogue\n";
  fs::path library = dist_ / "hardware/sdt/WltRS.dll";
  fs::path aside = fs::path(scratch_.path()) / "WltRS.dll";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    fs::rename(library, aside);
    ToolRun missing = Cardlink(std::string("read --json --lang ") + c.lang);
    fs::rename(aside, library);
    EXPECT_EQ(missing.exitCode, 3) << Describe(missing);
    EXPECT_EQ(missing.document["lastError"], c.missingLibrary) << Describe(missing);

    ASSERT_EQ(Cardlink("sim inject SDT_ReadBaseMsg 65").exitCode, 0);
    ToolRun failed = Cardlink(std::string("read --json --prompt-error --lang ") + c.lang);
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    EXPECT_EQ(failed.exitCode, 1) << Describe(failed);
    ASSERT_EQ(failed.document["messages"].size(), 2u) << Describe(failed);
    EXPECT_EQ(failed.document["messages"][0]["form"], "failure");
    EXPECT_EQ(failed.document["messages"][0]["text"], c.cardReadFailed);
    EXPECT_EQ(failed.document["messages"][1]["form"], "notice");
    EXPECT_EQ(failed.document["messages"][1]["text"], c.readFailed);
  }
}

TEST_F(CardlinkE2eTest, TraceLinesComeWithTrace) {
  ToolRun run = Cardlink("read --json --trace");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_TRUE(run.document["trace"].is_array());
  std::string all;
  for (const auto& line : run.document["trace"]) all += line.get<std::string>() + "\n";
  EXPECT_THAT(all, HasSubstr("CCardReader_SDT::readCard ========>准备读取身份证信息"));
  EXPECT_THAT(all, HasSubstr("[sdt-"));
}

TEST_F(CardlinkE2eTest, CheckAndInfo) {
  ToolRun check = Cardlink("check --json");
  EXPECT_EQ(check.exitCode, 0) << Describe(check);
  EXPECT_EQ(check.document["deviceId"], "05.01-20261222-0000001-1234567890");
  EXPECT_EQ(check.document["error"], "0");

  ToolRun info = Cardlink("info --json");
  EXPECT_EQ(info.exitCode, 0) << Describe(info);
  EXPECT_EQ(info.document["type"], 9);
  EXPECT_EQ(info.document["name"], "sdt");
  ASSERT_EQ(info.document["cardTypes"].size(), 1u);
  EXPECT_EQ(info.document["cardTypes"][0]["type"], 1);
  EXPECT_THAT(info.document["version"].get<std::string>(), HasSubstr("cardlink_SDT"));
}

// Each sample card through the program folder: the 13 strings, the named fields under "card",
// the labels of the text output, and the photo filed under the card's own number.
TEST_F(CardlinkE2eTest, EachCardTypeIsReadWithItsFieldsLabelsAndPhoto) {
  struct Case {
    const char* sample;
    const char* cardType;
    std::vector<std::string> fields;
    json card;
    std::vector<std::string> lines;         // in the text output, in English
    std::vector<std::string> chineseLines;  // and in Chinese
    const char* photo;
  };
  const Case cases[] = {
      {"long-term",
       "resident",
       {"赵德明", "男", "回", "19520918", "110102195209180310", "某省某市西城区槐树胡同7号",
        "某市公安局西城分局", "20100105", "长期", "某省某市西城区新街口外大街21号", "", "", ""},
       {{"name", "赵德明"},
        {"sex", "男"},
        {"nation", "回"},
        {"birthDate", "19520918"},
        {"address", "某省某市西城区槐树胡同7号"},
        {"idNumber", "110102195209180310"},
        {"authority", "某市公安局西城分局"},
        {"validStart", "20100105"},
        {"validEnd", "长期"},
        {"newestAddress", "某省某市西城区新街口外大街21号"}},
       {"  Ethnic group    回", "  ID number       110102195209180310", "  (reserved)      "},
       {"  民族            回", "  公民身份号码    110102195209180310", "  （保留）        "},
       "img/P110102195209180310.bmp"},
      {"permit",
       "hkmo-tw-permit",
       {"梁海澄", "女", "", "19880229", "810000198802290028",
        "广东省深圳市福田区莲花路1001号2栋3单元501", "深圳市公安局", "20230301", "20280301", "",
        "H12345678", "01", ""},
       {{"name", "梁海澄"},
        {"sex", "女"},
        {"birthDate", "19880229"},
        {"address", "广东省深圳市福田区莲花路1001号2栋3单元501"},
        {"idNumber", "810000198802290028"},
        {"authority", "深圳市公安局"},
        {"validStart", "20230301"},
        {"validEnd", "20280301"},
        {"travelPermitNumber", "H12345678"},
        {"issueCount", "01"},
        {"newestAddress", ""}},
       {"  Card            residence permit for Hong Kong, Macao and Taiwan residents",
        "  ID number       810000198802290028", "  Travel permit number H12345678",
        "  Issue count     01"},
       {"  证件            港澳台居民居住证", "  公民身份号码    810000198802290028",
        "  通行证号码      H12345678", "  签发次数        01", "  （无民族）      "},
       "img/P810000198802290028.bmp"},
      {"foreign-2017",
       "foreign-2017",
       {"江约翰", "男", "", "19790611", "GBR110079061002", "", "", "20170615", "20270615", "",
        "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK", "GBR", ""},
       {{"englishName", "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK"},
        {"sex", "男"},
        {"cardNumber", "GBR110079061002"},
        {"nationality", "GBR"},
        {"chineseName", "江约翰"},
        {"validStart", "20170615"},
        {"validEnd", "20270615"},
        {"birthDate", "19790611"},
        {"cardVersion", "01"},
        {"authorityCode", "1100"},
        {"newestAddress", ""}},
       {"  Card            foreign permanent resident ID card (2017)", "  Chinese name    江约翰",
        "  Card number     GBR110079061002",
        "  English name    EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK",
        "  Nationality     GBR", "  Card version    01", "  Authority code  1100",
        "Event 1002 (foreign permanent resident ID card (2017) read): 13 strings; Card number: "
        "GBR110079061002"},
       {"  证件            外国人永久居留身份证（2017年版）", "  中文姓名        江约翰",
        "  证件号码        GBR110079061002", "  国籍            GBR", "  证件版本        01",
        "  签发机关代码    1100",
        "事件 1002（读到外国人永久居留身份证（2017年版））：共 13 项，证件号码 GBR110079061002"},
       "img/PGBR110079061002.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    ASSERT_EQ(Cardlink(std::string("sim card ") + c.sample).exitCode, 0);
    ToolRun run = Cardlink("read --json");
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.document["cardType"], c.cardType);
    EXPECT_EQ(run.document["fields"], json(c.fields));
    EXPECT_EQ(run.document["card"].dump(), c.card.dump());  // the card's own order
    std::string headFile = c.photo;
    headFile[3] = '\\';
    EXPECT_EQ(run.document["headFile"], headFile);
    std::string bmp = ReadFile(dist_ / c.photo);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");

    // Each field has one label whatever the card, in each language.
    for (bool english : {true, false}) {
      ToolRun text = Cardlink(english ? "read --lang en" : "read");
      ASSERT_EQ(text.exitCode, 0) << Describe(text);
      std::string out = text.out;  // line ends as on POSIX
      out = WithoutCr(out);
      for (const std::string& line : english ? c.lines : c.chineseLines) {
        EXPECT_THAT(out, HasSubstr(line + "\n"));
      }
      EXPECT_EQ(out.find(english ? "  Card  " : "  证件  ") != std::string::npos,
                std::string(c.cardType) != "resident")
          << out;
    }
  }
}

// The 2023 foreign card is recognised and refused with a reason that names it, in the
// operator's language; nothing of it is handed out or filed.
// Sets today's date for the card checks of the tool's runs (empty: the clock's again).
void SetToday(const char* yyyymmdd) {
#if defined(_WIN32)
  _putenv_s("CARDLINK_TODAY", yyyymmdd);
#else
  if (*yyyymmdd == '\0') {
    unsetenv("CARDLINK_TODAY");
  } else {
    setenv("CARDLINK_TODAY", yyyymmdd, 1);
  }
#endif
}

// Each sample card made to fail a check is read as any card (exit code 0, its photo filed),
// with that check's verdict in its document and its line under the text output's fields, and
// every other check ok; the good samples pass them all.
TEST_F(CardlinkE2eTest, EachSampleFailsItsOwnCheckAndTheReadStands) {
  SetToday("20270103");
  const struct {
    const char* sample;
    const char* check;  // null: every check ok
    const char* verdict;
    const char* line;  // the text output's line for it
  } cases[] = {
      {"default", nullptr, "ok", nullptr},
      {"no-additional", nullptr, "ok", nullptr},
      {"long-term", nullptr, "ok", nullptr},
      {"retired-region", nullptr, "ok", nullptr},
      {"permit", nullptr, "ok", nullptr},
      {"expired", "expiry", "failed",
       "  未通过          证件已过期：有效期至2026年5月20日，已过期228天。\n"},
      {"expiring", "expiry", "warning",
       "  注意            证件即将过期：有效期至2027年1月23日，还剩20天。\n"},
      {"not-yet-valid", "validity-start", "failed",
       "  未通过          证件尚未生效：有效期自2027年1月13日起。\n"},
      {"wrong-check", "check-character", "failed",
       "  未通过          校验码不符：按号码前17位应为1，证件上为2。\n"},
      {"birth-differs", "birth-date", "failed",
       "  未通过          "
       "号码中的出生日期（1992年11月5日）与证件上的出生日期（1992年11月6日）不一致。\n"},
      {"sex-differs", "sex", "failed",
       "  未通过          号码第17位为3，表示男，而证件上的性别为女。\n"},
      {"term-differs", "validity-term", "warning",
       "  注意            有效期为20年，与签发时持证人的年龄（25岁）不符，应为10年。\n"},
      {"unknown-region", "region", "unknown",
       "  未核对          地区代码119900不在2019年4月以前公布的代码中，未核对。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    ASSERT_EQ(Cardlink(std::string("sim card ") + c.sample).exitCode, 0);
    ToolRun run = Cardlink("read --json");
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.document["reason"], "ok");
    ASSERT_TRUE(run.document["checks"].is_array()) << Describe(run);
    EXPECT_GE(run.document["checks"].size(), 6u);
    for (const json& check : run.document["checks"]) {
      const bool failing = c.check != nullptr && check["name"] == c.check;
      EXPECT_EQ(check["verdict"], failing ? c.verdict : "ok") << check.dump();
    }
    ToolRun text = Cardlink("read");
    EXPECT_EQ(text.exitCode, 0) << Describe(text);
    // Lines end in CR LF on Windows.
    text.out = WithoutCr(text.out);
    if (c.line != nullptr) {
      EXPECT_THAT(text.out, HasSubstr(c.line));
    }
    // A line for each check that is not ok, and no colours where the output is no terminal.
    for (const char* word : {"未通过", "注意", "未核对"}) {
      const bool said = text.out.find(std::string("\n  ") + word) != std::string::npos;
      EXPECT_EQ(said, c.line != nullptr && std::string(c.line).find(word) != std::string::npos)
          << word << "\n"
          << text.out;
    }
    EXPECT_EQ(text.out.find('\033'), std::string::npos);
  }
  // The expired card in English, its place and the holder's age.
  ASSERT_EQ(Cardlink("sim card expired").exitCode, 0);
  ToolRun english = Cardlink("read --lang en");
  english.out = WithoutCr(english.out);
  EXPECT_THAT(english.out, HasSubstr("  Region          北京市海淀区\n  Age             28 years\n"
                                     "  Failed          The card has expired: valid until 20 May "
                                     "2026, 228 days ago.\n"));
  ToolRun expired = Cardlink("read --json");
  EXPECT_EQ(expired.document["age"], 28);
  EXPECT_EQ(expired.document["region"]["name"], "北京市海淀区");
#if !defined(_WIN32)
  // On a terminal with colours a failure is red; NO_COLOR or a terminal without colours keep
  // it plain (script gives the tool a terminal, where util-linux has it).
  if (std::system("command -v script >/dev/null 2>&1") == 0) {
    const fs::path out = fs::path(scratch_.path()) / "terminal";
    for (const char* environment :
         {"env -u NO_COLOR TERM=xterm", "env NO_COLOR=1 TERM=xterm", "env -u NO_COLOR TERM=dumb"}) {
      SCOPED_TRACE(environment);
      const std::string command = "cd " + Quoted(dist_.string()) + " && " + environment +
                                  " script -qec ./cardlink\\ read /dev/null >" +
                                  Quoted(out.string()) + " 2>&1 </dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0);
      const std::string shown = ReadFile(out);
      EXPECT_THAT(shown, HasSubstr("未通过          证件已过期"));
      const bool red = shown.find("\033[31m  未通过") != std::string::npos;
      EXPECT_EQ(red, std::string(environment) == "env -u NO_COLOR TERM=xterm") << shown;
    }
  }
#endif
  SetToday("");
}

TEST_F(CardlinkE2eTest, TheCard2023IsRefusedWithItsReason) {
  ASSERT_EQ(Cardlink("sim card foreign-2023").exitCode, 0);
  const std::pair<const char*, const char*> cases[] = {
      {"read --json", "不支持2023年版外国人永久居留身份证"},
      {"read --json --lang en", "The 2023 foreign permanent resident ID card is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ToolRun run = Cardlink(c.first);
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_EQ(run.document["result"], false);
    EXPECT_EQ(run.document["lastError"], c.second);
    EXPECT_EQ(run.document["cardType"], "foreign-2023");
    EXPECT_EQ(run.document["card"], json::object());
    EXPECT_EQ(run.document["fields"], json::array());
    EXPECT_EQ(run.document["events"], json::array());
  }
  ToolRun text = Cardlink("read");
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_THAT(text.err, HasSubstr("不支持2023年版外国人永久居留身份证"));
  EXPECT_FALSE(fs::exists(dist_ / "img") && !fs::is_empty(dist_ / "img"));
}

// The bitmap that a read must file for a sample card: its photo message decoded.
std::string ExpectedPhoto(const std::string& sample) {
  sdtsim::Card card;
  if (!sdtsim::SampleCard(sample, &card)) return std::string();
  const std::vector<std::uint8_t> bitmap = sdtsim::PortraitOfPhotoMessage(card.photo);
  return std::string(bitmap.begin(), bitmap.end());
}

const char kDefaultPhoto[] = "img/P110105199003071239.bmp";
// The module's notice of an unfiled photo, shown only when the read asks for notices; without
// them the tool says it in its own words.
const char kNotFiled[] = "相片未能存入img目录";
const char kNotFiledSilently[] = "模块没有说明原因";

// What the tool makes of a read whose photo cannot be filed, or whose working files are in the
// way: exit code, what it names and says, and what is left. The working folder is its own.
struct PhotoCase {
  const char* name;
  void (*plant)(const fs::path& work, const fs::path& outside);
  const char* sim;      // a `cardlink sim` command before the read, or nullptr
  const char* wrapper;  // see Cardlink
  int exitCode;
  const char* reason;  // photoError (a filed photo has none), or lastError of a failed read
};

#if !defined(_WIN32)
void PlantLink(const fs::path& target, const fs::path& link) { fs::create_symlink(target, link); }
#endif

TEST_F(CardlinkE2eTest, UnfiledPhotosAndPlantedFilesAreReportedAsTheyAre) {
  const PhotoCase cases[] = {
    {"nothing in the way", [](const fs::path&, const fs::path&) {}, nullptr, "", 0, nullptr},
    {"img a file", [](const fs::path& w, const fs::path&) { std::ofstream(w / "img") << "x"; },
     nullptr, "", 4, "不是文件夹，无法在其中保存相片"},
    {"photo.bmp a directory",
     [](const fs::path& w, const fs::path&) { fs::create_directory(w / "photo.bmp"); }, nullptr, "",
     4, "是一个文件夹，而读卡时要在这里写入同名的文件"},
    {"decoder reports success, writes nothing", [](const fs::path&, const fs::path&) {},
     "sim inject GetBmp 1", "", 4, kNotFiledSilently},
    {"zp.wlt a directory",
     [](const fs::path& w, const fs::path&) { fs::create_directory(w / "zp.wlt"); }, nullptr, "", 1,
     "保存相片文件zp.wlt失败"},
#if !defined(_WIN32)
    {"zp.wlt a link outside",
     [](const fs::path& w, const fs::path& o) { PlantLink(o, w / "zp.wlt"); }, nullptr, "", 0,
     nullptr},
    {"zp.bmp a link outside",
     [](const fs::path& w, const fs::path& o) { PlantLink(o, w / "zp.bmp"); }, nullptr, "", 0,
     nullptr},
    {"photo.bmp a link outside",
     [](const fs::path& w, const fs::path& o) { PlantLink(o, w / "photo.bmp"); }, nullptr, "", 0,
     nullptr},
    {"stale photo.bmp, decoder writes nothing",
     [](const fs::path& w, const fs::path&) { std::ofstream(w / "photo.bmp") << "earlier"; },
     "sim inject GetBmp 1", "", 4, kNotFiledSilently},
    // A file size limit of 512 bytes, as the shell sets it: the tool itself must not die of
    // the signal that the limit sends.
    {"file size limit", [](const fs::path&, const fs::path&) {}, nullptr, "ulimit -f 1; ", 1,
     "保存相片文件zp.wlt失败"},
#endif
  };
  testsupport::ScratchDir outsideDir;
  const std::string outside = outsideDir.Write("root-only", "root's own file");
  for (const PhotoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = fs::path(scratch_.path()) / "work";
    fs::remove_all(work);
    fs::create_directories(work);
    c.plant(work, outside);
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    if (c.sim != nullptr) {
      ASSERT_EQ(Cardlink(c.sim).exitCode, 0);
    }
    // The file-size-limit case reads in text form: its own output must stay below the limit.
    const bool inJson = std::string(c.wrapper).empty();
    ToolRun run = Cardlink(inJson ? "read --json" : "read", work, "", c.wrapper);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    const bool filed = c.exitCode == 0;
    if (inJson) {
      const json& doc = run.document;
      ASSERT_TRUE(doc.is_object()) << Describe(run);
      EXPECT_EQ(doc["result"], c.exitCode != 1);
      EXPECT_EQ(doc.contains("headFile"), filed) << Describe(run);
      if (filed) {
        EXPECT_EQ(doc["headFile"], "img\\P110105199003071239.bmp");
      }
      // The module's reason, else what the working folder shows, else that it gave none.
      if (c.exitCode == 4) {
        EXPECT_THAT(doc["photoError"].get<std::string>(), HasSubstr(c.reason)) << Describe(run);
        EXPECT_EQ(doc["fields"][4], "110105199003071239");
      } else {
        EXPECT_FALSE(doc.contains("photoError")) << Describe(run);
      }
      if (c.exitCode == 1) {
        EXPECT_EQ(doc["lastError"].get<std::string>().rfind(c.reason, 0), 0u) << Describe(run);
      }
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.reason));
    }
    // Only a photo decoded in this read is filed, and nothing else is left to pass for one.
    EXPECT_EQ(ReadFile(work / kDefaultPhoto), filed ? ExpectedPhoto("default") : "");
    EXPECT_FALSE(fs::is_symlink(work / kDefaultPhoto));
    EXPECT_FALSE(fs::is_regular_file(work / "zp.bmp"));
    EXPECT_FALSE(fs::is_regular_file(work / "photo.bmp"));
    EXPECT_EQ(ReadFile(outside), "root's own file");
  }
}

// The text form names the unfiled photo and its reason: the module's notice when the read asks
// for notices, else the tool's own words (the module shows no box then).
TEST_F(CardlinkE2eTest, TextFormSaysThePhotoWasNotFiled) {
  const fs::path work = fs::path(scratch_.path()) / "work";
  fs::create_directories(work);
  std::ofstream(work / "img") << "x";
  // In Chinese, the default language: the module's notice with --prompt-error, else the tool's.
  const std::pair<const char*, const char*> cases[] = {{"read --prompt-error", kNotFiled},
                                                       {"read", "不是文件夹，无法在其中保存相片"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ToolRun run = Cardlink(c.first, work);
    EXPECT_EQ(run.exitCode, 4) << Describe(run);
    EXPECT_THAT(run.out, HasSubstr("110105199003071239"));
    EXPECT_THAT(run.out, HasSubstr("相片：未保存"));
    EXPECT_THAT(run.err, HasSubstr("cardlink: 证件已读取，但相片未能保存："));
    EXPECT_THAT(run.err, HasSubstr(c.second));
    // Said once: the reason does not repeat that no photo was filed.
    EXPECT_THAT(run.err, Not(HasSubstr("没有保存相片")));
  }
}

#if !defined(_WIN32)
// img that the user may not write: as root nothing is read-only, so the tool runs as nobody.
TEST_F(CardlinkE2eTest, ReadOnlyImgLeavesThePhotoUnfiled) {
  const fs::path work = fs::path(scratch_.path()) / "work";
  fs::create_directories(work / "img");
  std::string wrapper;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    wrapper = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    fs::permissions(work, fs::perms::all);
  }
  fs::permissions(work / "img", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  ToolRun run = Cardlink("read --json", work, "", wrapper);
  EXPECT_EQ(run.exitCode, 4) << Describe(run);
  EXPECT_FALSE(run.document.contains("headFile")) << Describe(run);
  EXPECT_THAT(run.document["photoError"].get<std::string>(), HasSubstr("当前用户无法写入"));
  EXPECT_TRUE(fs::is_empty(work / "img"));
  EXPECT_FALSE(fs::exists(work / "photo.bmp"));
}
#endif

#if !defined(_WIN32)
// Fills the file system of `folder`, a small tmpfs of the test's own, up to its last block.
void FillDisk(const fs::path& folder) {
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// Each way the working folder can fail a read: the tool names the file or folder, says what is
// wrong with it and what to do, on its text line and in "workingFolder" of the JSON.
TEST_F(CardlinkE2eTest, WorkingFolderFailuresSayWhichFileWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* name;
    // Makes the obstacle in the working folder; may keep a disk of its own in *disk.
    void (*prepare)(const fs::path& work, std::unique_ptr<testsupport::FolderOnAnotherDisk>* disk);
    const char* wrapper;  // "nobody": run as the user nobody; else shell commands before the tool
    int exitCode;
    const char* path;  // the file or folder named, relative to the working folder ("" itself)
    std::vector<const char*> said;  // in Chinese, the default language
  };
  const char* kPhoto = "img/P110105199003071239.bmp";
  const std::vector<Case> cases = {
      {"zp.wlt a folder",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_directory(w / "zp.wlt");
       },
       "",
       1,
       "zp.wlt",
       {"保存相片文件zp.wlt失败", "是一个文件夹", "请删除该文件夹"}},
      {"zp.bmp a folder",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_directory(w / "zp.bmp");
       },
       "",
       1,
       "zp.bmp",
       {"未能写出位图", "是一个文件夹"}},
      {"photo.bmp a folder",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_directory(w / "photo.bmp");
       },
       "",
       4,
       "photo.bmp",
       {"是一个文件夹"}},
      {"img a file",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         std::ofstream(w / "img") << "x";
       },
       "",
       4,
       "img",
       {"不是文件夹", "请把它移走"}},
      {"a folder under the photo's name",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_directories(w / "img/P110105199003071239.bmp");
       },
       "",
       4,
       kPhoto,
       {"是一个文件夹"}},
      {"zp.lock a link",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_symlink("/etc/hostname", w / "zp.lock");
       },
       "",
       1,
       "zp.lock",
       {"zp.lock", "是符号链接", "请删除该链接"}},
      {"a folder the user may not write",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::permissions(w, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
       },
       "nobody",
       1,
       "",
       {"当前用户无法写入", "--workdir"}},
      {"an img the user may not write",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {
         fs::create_directory(w / "img");
         fs::permissions(w, fs::perms::all);
         fs::permissions(w / "img", fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
       },
       "nobody",
       4,
       "img",
       {"当前用户无法写入"}},
      {"a file size limit below the photo message",
       [](const fs::path&, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {},
       "ulimit -f 1; ",
       1,
       "",
       {"保存相片文件zp.wlt失败", "ulimit -f"}},
      {"a file size limit below the bitmap",
       [](const fs::path&, std::unique_ptr<testsupport::FolderOnAnotherDisk>*) {},
       "ulimit -f 16; ",
       1,
       "",
       {"未能写出位图", "8192 字节", "ulimit -f"}},
      {"a full disk",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>* disk) {
         fs::remove(w);
         *disk = std::make_unique<testsupport::FolderOnAnotherDisk>(w.string());
         if ((*disk)->mounted()) FillDisk(w);
       },
       "",
       1,
       "",
       {"保存相片文件zp.wlt失败", "磁盘已满", "腾出一些空间"}},
      {"img on a full disk of its own",
       [](const fs::path& w, std::unique_ptr<testsupport::FolderOnAnotherDisk>* disk) {
         *disk = std::make_unique<testsupport::FolderOnAnotherDisk>((w / "img").string());
         if ((*disk)->mounted()) FillDisk(w / "img");
       },
       "",
       4,
       "img",
       {"磁盘已满"}},
  };
  const bool root = geteuid() == 0;
  const bool setpriv = std::system("command -v setpriv >/dev/null") == 0;
  fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = fs::path(scratch_.path()) / "work";
    fs::remove_all(work);
    fs::create_directories(work);
    std::string wrapper = c.wrapper;
    if (wrapper == "nobody") {
      // As root nothing is read-only: the tool runs as nobody.
      if (root && !setpriv) continue;
      wrapper = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    }
    std::unique_ptr<testsupport::FolderOnAnotherDisk> disk;
    c.prepare(work, &disk);
    // A full disk is a small tmpfs of the test's own, never a shared one filled up.
    if (disk && !disk->mounted()) {
      std::printf("%s: not tried, no tmpfs of its own: %s\n", c.name,
                  disk->path().empty() ? disk->reason().c_str() : "no right to mount one");
      continue;
    }
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    // Under a file size limit the tool's own output must stay small: the text form.
    const bool inJson = std::string(c.wrapper).rfind("ulimit", 0) != 0;
    ToolRun run = Cardlink(inJson ? "read --json" : "read", work, "", wrapper);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    const std::string path = (std::string(c.path).empty() ? work : work / c.path).string();
    for (const char* part : c.said) EXPECT_THAT(run.err, HasSubstr(part)) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(path + " ")) << Describe(run);
    if (inJson) {
      ASSERT_TRUE(run.document.is_object()) << Describe(run);
      const json& folder = run.document["workingFolder"];
      ASSERT_TRUE(folder.is_object()) << Describe(run);
      EXPECT_EQ(folder["path"], path);
      const std::string reason = run.document[c.exitCode == 4 ? "photoError" : "lastError"];
      for (const char* part : c.said) EXPECT_THAT(reason, HasSubstr(part));
    }
    EXPECT_FALSE(fs::is_regular_file(work / "zp.bmp"));
    EXPECT_FALSE(fs::is_regular_file(work / "photo.bmp"));
    fs::permissions(work, fs::perms::all);
  }
}
#endif

// --repeat: a failed read names no photo, not even the one the read before it filed.
TEST_F(CardlinkE2eTest, EachReadOfARepeatNamesOnlyItsOwnPhoto) {
  ASSERT_EQ(Cardlink("sim inject SDT_ReadBaseMsg 65 1").exitCode, 0);
  ASSERT_EQ(Cardlink("sim inject GetBmp 1 1").exitCode, 0);
  // The first read fails, the second files nothing, the third files its photo.
  ToolRun run = Cardlink("read --json --repeat 3");
  const json& reads = run.document["reads"];
  ASSERT_EQ(reads.size(), 3u) << Describe(run);
  EXPECT_EQ(reads[0]["result"], false);
  EXPECT_FALSE(reads[0].contains("headFile"));
  EXPECT_EQ(reads[1]["result"], true);
  EXPECT_FALSE(reads[1].contains("headFile"));
  EXPECT_EQ(reads[1]["photoError"], kNotFiledSilently);
  EXPECT_EQ(reads[2]["headFile"], "img\\P110105199003071239.bmp");
  EXPECT_EQ(run.exitCode, 1);
}

// A watch reports each placement once: over a card that stays, is taken off, placed again and
// then swapped for another, exactly three reads shown. The simulated reader's card sequence
// moves on at each find: a poll's probe finds once, and a read after it once more, so each card
// a poll reads stands twice in the sequence. The card that stays is only probed; the empty
// probe is made sure by a read; each card is read once.
TEST_F(CardlinkE2eTest, WatchReportsEachPlacementOnce) {
  std::ofstream(dist_ / "hardware/sdt/sim.ini")
      << "[card]\nsequence=default default default none none default default long-term "
         "long-term\n";
  ToolRun run = Cardlink("read --watch --interval 0 --repeat 3 --json --lang en");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_TRUE(run.document.is_object()) << Describe(run);
  const json& reads = run.document["reads"];
  ASSERT_EQ(reads.size(), 3u) << Describe(run);
  EXPECT_EQ(reads[0]["fields"][4], "110105199003071239");
  EXPECT_EQ(reads[1]["fields"][4], "110105199003071239");  // placed again
  EXPECT_EQ(reads[2]["fields"][4], "110102195209180310");  // swapped
  EXPECT_EQ(run.document["attempts"], 4);  // the reads: the probe alone told the rest
  EXPECT_EQ(run.document["polls"], 5);
  EXPECT_EQ(run.document["events"].size(), 3u);

  // As text, and with the last card staying for many polls until a signal ends the watch.
  std::ofstream(dist_ / "hardware/sdt/sim.ini")
      << "[card]\nsequence=default default none none default default long-term\n";
#if defined(_WIN32)
  run = Cardlink("read --watch --interval 0 --repeat 3 --lang en");
#else
  pid_t pid = Start({"read", "--watch", "--interval", "0", "--lang", "en"}, {});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, &run, std::chrono::seconds(10)), 143) << Describe(run);
#endif
  std::vector<std::string> shown;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("Read ", 0) == 0) shown.push_back(line);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Read 1:", "Read 2:", "Read 3:"})) << Describe(run);
  // The watch says that it waits, and when it ends how many cards it saw and for how long.
  EXPECT_THAT(run.out, HasSubstr("\nWaiting for cards: place a card on the reader")) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\nWatch ended: 3 card(s) read in ")) << run.out;
}

#if !defined(_WIN32)
// Another name on the same ID number, with the same photo, put on the reader while a watch
// runs: a new card, shown with its name.
TEST_F(CardlinkE2eTest, WatchShowsAnotherNameOnTheSameNumberAsANewCard) {
  const std::string holder =
      "sex=1\nnation=01\nbirth=19900307\naddress=某省某市和平区幸福路88号\n"
      "id=110105199003071239\nauthority=某市公安局和平分局\nstart=20150601\nend=20350601\n";
  const fs::path first = fs::path(scratch_.path()) / "first.ini";
  const fs::path renamed = fs::path(scratch_.path()) / "renamed.ini";
  std::ofstream(first) << "[holder]\nname=陈思远\n" << holder;
  std::ofstream(renamed) << "[holder]\nname=陈思源\n" << holder;
  ASSERT_EQ(Cardlink("sim card-file " + first.string()).exitCode, 0);
  pid_t pid = Start({"read", "--watch", "--interval", "50", "--repeat", "2", "--json"}, {});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(Cardlink("sim card-file " + renamed.string(), fs::path(), "-sim").exitCode, 0);
  ToolRun run;
  ASSERT_EQ(Wait(pid, &run, std::chrono::seconds(10)), 0) << Describe(run);
  const json& reads = run.document["reads"];
  ASSERT_EQ(reads.size(), 2u) << Describe(run);
  EXPECT_EQ(reads[0]["fields"][0], "陈思远");
  EXPECT_EQ(reads[1]["fields"][0], "陈思源");
  EXPECT_EQ(reads[1]["fields"][4], reads[0]["fields"][4]);
  EXPECT_EQ(run.document["attempts"], 2) << "each card read once, the polls between only probed";
}

// The reader pulled out while a watch runs, and put back on another port: said once each, with
// the reason, and no question that nobody was asked; the card on it is shown again.
TEST_F(CardlinkE2eTest, WatchSaysTheReaderLostAndBack) {
  pid_t pid = Start({"read", "--watch", "--interval", "50", "--lang", "en"}, {});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(Cardlink("sim port none", fs::path(), "-sim").exitCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(Cardlink("sim port 1002", fs::path(), "-sim").exitCode, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  kill(pid, SIGTERM);
  ToolRun run;
  EXPECT_EQ(Wait(pid, &run, std::chrono::seconds(10)), 143) << Describe(run);
  auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(run.err,
                  "cardlink: the reader is gone: the reader does not answer (Receive time-out: "),
            1u)
      << run.err;
  EXPECT_EQ(count(run.out, "the reader \"sdt\" is back, on port 1002 (USB 2)\n"), 1u) << run.out;
  EXPECT_EQ(count(run.out, "Read 1:"), 1u);
  EXPECT_EQ(count(run.out, "Read 2:"), 1u);
  EXPECT_THAT(run.err, Not(HasSubstr("next time?")));
  EXPECT_THAT(run.err, Not(HasSubstr("[question]")));
}
#endif

// Two cardlink processes, each with its own reader and card, read at once in one working
// folder, again and again, with every vendor call slow: each read files its own holder's
// photo, decoded from its own card, or fails clearly; never the other holder's.
TEST_F(CardlinkE2eTest, TwoProcessesInOneWorkingFolderFileOnlyTheirOwnPhotos) {
  struct Side {
    const char* deviceDir;
    const char* sample;
    const char* photo;
  };
  const Side sides[2] = {{"sdt", "default", kDefaultPhoto},
                         {"sdt2", "long-term", "img/P110102195209180310.bmp"}};
  ASSERT_NE(ExpectedPhoto("default"), ExpectedPhoto("long-term"));
  fs::copy(dist_ / "hardware/sdt", dist_ / "hardware/sdt2", fs::copy_options::recursive);
  for (const Side& side : sides) {
    const std::string dir = std::string(" --device-dir ") + side.deviceDir;
    ASSERT_EQ(Cardlink("sim card " + std::string(side.sample) + dir).exitCode, 0);
    ASSERT_EQ(Cardlink("sim latency 20" + dir).exitCode, 0);
  }
#if defined(_WIN32)
  constexpr int kRounds = 4;  // each process start under Wine takes about a second
#else
  constexpr int kRounds = 15;
#endif
  const fs::path work = fs::path(scratch_.path()) / "work";
  int filed = 0;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(work);
    fs::create_directories(work);
    ToolRun runs[2];
    std::thread other([&] { runs[1] = Cardlink("read --json --device-dir sdt2", work, "2"); });
    runs[0] = Cardlink("read --json", work, "1");
    other.join();
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", " + sides[i].sample);
      const json& doc = runs[i].document;
      ASSERT_TRUE(doc.is_object()) << Describe(runs[i]);
      const std::string photo = ReadFile(work / sides[i].photo);
      if (runs[i].exitCode == 0) {
        std::string headFile = sides[i].photo;
        headFile[3] = '\\';
        EXPECT_EQ(doc["headFile"], headFile);
        EXPECT_TRUE(photo == ExpectedPhoto(sides[i].sample)) << "another holder's photo";
        ++filed;
      } else {
        // Failing clearly: the working folder could not be had in time.
        EXPECT_EQ(runs[i].exitCode, 1) << Describe(runs[i]);
        EXPECT_FALSE(doc.contains("headFile"));
        EXPECT_THAT(doc["lastError"].get<std::string>(), HasSubstr("zp.lock"));
        EXPECT_EQ(photo, "");
      }
    }
  }
  EXPECT_EQ(filed, 2 * kRounds);
}

// A read without a card, in a folder where another process keeps reading a card: the reason is
// what this read did, never a working file that the other process's reads write.
TEST_F(CardlinkE2eTest, NoCardBesideAnotherProcessesReadsSaysNoCardEveryTime) {
  fs::copy(dist_ / "hardware/sdt", dist_ / "hardware/sdt2", fs::copy_options::recursive);
  ASSERT_EQ(Cardlink("sim card none").exitCode, 0);
  // A find without a card takes as long as the other's read, so that the other's reads keep
  // writing the working files while this one looks for a card.
  ASSERT_EQ(Cardlink("sim latency 10").exitCode, 0);
  ASSERT_EQ(Cardlink("sim latency 1 --device-dir sdt2").exitCode, 0);
  // One find try without a pause, for both.
  const fs::path quick = fs::path(scratch_.path()) / "quick.ini";
  std::ofstream(quick) << "[common]\ntry-find-card-count=1\ntry-find-card-delay=0\n";
  const fs::path work = fs::path(scratch_.path()) / "work";
  fs::create_directories(work);
#if defined(_WIN32)
  constexpr int kReads = 10;
#else
  constexpr int kReads = 30;
#endif
  ToolRun other;
  std::thread reading([&] {
    other = Cardlink("read --json --interval 0 --repeat " + std::to_string(kReads * 10) +
                         " --device-dir sdt2 --config " + Quoted(quick.string()),
                     work, "2");
  });
  // The other process is reading before this one starts.
  for (int wait = 0; wait < 1000 && !fs::exists(work / "zp.wlt"); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ToolRun run = Cardlink("read --json --interval 0 --repeat " + std::to_string(kReads) +
                             " --config " + Quoted(quick.string()),
                         work, "1");
  reading.join();
  ASSERT_TRUE(run.document.is_object()) << Describe(run);
  ASSERT_EQ(run.document["reads"].size(), static_cast<size_t>(kReads)) << Describe(run);
  int noCard = 0;
  for (const json& read : run.document["reads"]) {
    if (read["reason"] == "no-card") ++noCard;
  }
  EXPECT_EQ(noCard, kReads) << Describe(run);
  EXPECT_EQ(other.exitCode, 0) << Describe(other);
}

#if !defined(_WIN32)
// An ID number of the test's own holders, with its check character.
std::string HolderNumber(int n) {
  std::string number = "11010519900101" + std::to_string(1000 + n).substr(1);
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (number[static_cast<size_t>(i)] - '0') * kWeights[i];
  return number + "10X98765432"[sum % 11];
}

// Eight cardlink processes, each with its own reader and holder, read at once in one working
// folder, round after round, while a loop keeps removing "zp.lock" (a clean-up job gone
// wrong): each read files the photo decoded from its own card, or fails clearly.
TEST_F(CardlinkE2eTest, EightProcessesBesideALoopRemovingTheLockFileFileOnlyTheirOwnPhotos) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 3;
  std::string numbers[kProcesses];
  std::string expected[kProcesses];
  for (int i = 0; i < kProcesses; ++i) {
    numbers[i] = HolderNumber(i);
    const fs::path dir = dist_ / "hardware" / ("sdt" + std::to_string(i));
    fs::copy(dist_ / "hardware/sdt", dir, fs::copy_options::recursive);
    const fs::path cardFile = dir / "holder.ini";
    std::ofstream(cardFile) << "[holder]\nname=测试" << i << "\nsex=1\nnation=01\nbirth=19900101\n"
                            << "address=某市某路" << i << "号\nid=" << numbers[i]
                            << "\nauthority=某市公安局\nstart=20200101\nend=20400101\n"
                            << "photo-seed=" << 7000 + i << "\n";
    std::ofstream(dir / "sim.ini")
        << "[card]\nfile=" << cardFile.string() << "\n[timing]\nlatency-ms=2\n";
    sdtsim::Card card;
    std::string error;
    ASSERT_TRUE(sdtsim::LoadCardFile(cardFile.string(), &card, &error)) << error;
    const std::vector<std::uint8_t> bitmap = sdtsim::PortraitOfPhotoMessage(card.photo);
    expected[i].assign(bitmap.begin(), bitmap.end());
  }
  ASSERT_NE(expected[0], expected[1]);
  const fs::path work = fs::path(scratch_.path()) / "work";
  fs::create_directories(work);
  std::atomic<bool> reading{true};
  std::atomic<int> removals{0};
  std::thread remover([&] {
    const std::string lockFile = (work / "zp.lock").string();
    while (reading) {
      if (unlink(lockFile.c_str()) == 0) ++removals;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  int filed = 0;
  int misfiled = 0;
  int failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(work / "img");
    ToolRun runs[kProcesses];
    std::vector<std::thread> processes;
    for (int i = 0; i < kProcesses; ++i) {
      processes.emplace_back([&, i] {
        runs[i] = Cardlink("read --json --device-dir sdt" + std::to_string(i), work,
                           "-" + std::to_string(i));
      });
    }
    for (std::thread& process : processes) process.join();
    for (int i = 0; i < kProcesses; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", holder " + std::to_string(i));
      const std::string photo = ReadFile(work / "img" / ("P" + numbers[i] + ".bmp"));
      if (!photo.empty() && photo != expected[i]) ++misfiled;
      if (runs[i].exitCode == 0) {
        EXPECT_EQ(runs[i].document["headFile"], "img\\P" + numbers[i] + ".bmp");
        if (photo == expected[i]) ++filed;
      } else {
        // Failing clearly: the working folder could not be had in time; nothing filed.
        ++failed;
        EXPECT_EQ(runs[i].exitCode, 1) << Describe(runs[i]);
        EXPECT_THAT(runs[i].document["lastError"].get<std::string>(), HasSubstr("zp.lock"));
        EXPECT_EQ(photo, "");
      }
    }
  }
  reading = false;
  remover.join();
  EXPECT_GT(removals.load(), 0);
  EXPECT_EQ(misfiled, 0);
  EXPECT_EQ(filed + failed, kProcesses * kRounds);
  std::printf(
      "%d rounds of %d processes: %d filed their own photo, %d failed, %d misfiled; "
      "zp.lock removed %d times\n",
      kRounds, kProcesses, filed, failed, misfiled, removals.load());
}
#endif

// `cardlink sim` refuses, with the stand-in's own reason, what the stand-in could not use, and
// leaves the scenario as it was.
TEST_F(CardlinkE2eTest, SimRefusesWhatTheStandinCannotUse) {
  ASSERT_EQ(Cardlink("sim port 5").exitCode, 0);
  const std::string scenario = ReadFile(dist_ / "hardware/sdt/sim.ini");
  auto cardFile = [&](const std::string& name, const std::string& content) {
    fs::path path = fs::path(scratch_.path()) / name;
    std::ofstream(path, std::ios::binary) << content;
    return "sim card-file " + Quoted(path.string());
  };
  const std::string holder =
      "[holder]\nsex=1\nnation=01\nbirth=19900101\naddress=x\nid=110105199003071239\n";
  struct Case {
    std::string args;
    std::string reason;  // part of the stderr line
  } cases[] = {
      {"sim inject SDT_Foo 1", "unknown entry 'SDT_Foo'"},
      {"sim inject " + Quoted("SDT_OpenPort\nport=3") + " 1", "control character"},
      {cardFile("long.ini", holder + "name=" + std::string(220, 'a') + "\n"), "long.ini:"},
      {cardFile("serial.ini", holder + "name=a\nserial=zz\n"), "serial is not 16 hex digits"},
      {cardFile("key.ini", holder + "name=a\ncolour=red\n"), "unknown key 'colour' in [holder]"},
      {cardFile("empty.ini", ""), "needs either [holder] or [ic]"},
      {cardFile("binary.ini", std::string("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)),
       "binary.ini:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun run = Cardlink(c.args);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(c.reason)) << Describe(run);
    EXPECT_EQ(ReadFile(dist_ / "hardware/sdt/sim.ini"), scenario);
    EXPECT_FALSE(fs::exists(dist_ / "hardware/sdt/sim.ini.new"));
  }
}

// Without the simulation core no scenario can be judged: an action whose words fit its form
// fails (exit 1) and says that the core is missing, never that the words are wrong, and leaves
// sim.ini as it was; words that fit no form are still a usage error.
TEST_F(CardlinkE2eTest, SimWithoutItsCoreFailsWithoutBlamingTheWords) {
  ASSERT_EQ(Cardlink("sim port 5").exitCode, 0);
  const std::string scenario = ReadFile(dist_ / "hardware/sdt/sim.ini");
#if defined(_WIN32)
  ASSERT_TRUE(fs::remove(dist_ / "libsdtsim.dll"));
#else
  ASSERT_TRUE(fs::remove(dist_ / "libsdtsim.so"));
#endif
  struct Case {
    const char* action;
    int exitCode;
  } cases[] = {
      {"port 3", 1},      {"card default", 1}, {"card ic 7", 1}, {"inject SDT_OpenPort 2", 1},
      {"latency 5", 1},   {"serial on", 1},    {"port", 2},      {"serial maybe", 2},
      {"inject none", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ToolRun run = Cardlink(std::string("sim ") + c.action);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_EQ(run.err.find("is not in the program folder") != std::string::npos, c.exitCode == 1)
        << Describe(run);
    EXPECT_EQ(run.err.find(" takes: ") != std::string::npos, c.exitCode == 2) << Describe(run);
    EXPECT_EQ(ReadFile(dist_ / "hardware/sdt/sim.ini"), scenario);
  }
}

// The ranges that the help of `cardlink sim` gives for a port and a latency are what the
// stand-in takes: each end is taken, the number beyond it is refused.
TEST_F(CardlinkE2eTest, SimHelpGivesTheRangesTheStandinTakes) {
  const std::string help = WithoutCr(Cardlink("help sim").out);
  std::smatch port;
  ASSERT_TRUE(std::regex_search(help, port,
                                std::regex(R"(\n  port (\d+)\.\.(\d+)\|(\d+)\.\.(\d+)\|none\n)")))
      << help;
  std::smatch latency;
  ASSERT_TRUE(std::regex_search(help, latency, std::regex(R"(\n  latency (\d+)\.\.(\d+)\n)")))
      << help;
  struct Range {
    const char* section;
    const char* key;
    std::string first;
    std::string last;
  } ranges[] = {
      {"reader", "port", port[1], port[2]},
      {"reader", "port", port[3], port[4]},
      {"timing", "latency-ms", latency[1], latency[2]},
  };
  auto takes = [](const Range& range, long value) {
    char error[256] = {0};
    return sdtsim_CheckScenarioValue(range.section, range.key, std::to_string(value).c_str(), error,
                                     sizeof error) == 1;
  };
  for (const Range& range : ranges) {
    SCOPED_TRACE(std::string(range.key) + " " + range.first + ".." + range.last);
    const long first = std::stol(range.first);
    const long last = std::stol(range.last);
    EXPECT_TRUE(takes(range, first));
    EXPECT_TRUE(takes(range, last));
    EXPECT_FALSE(takes(range, first - 1));
    EXPECT_FALSE(takes(range, last + 1));
  }
  char error[256] = {0};
  EXPECT_EQ(sdtsim_CheckScenarioValue("reader", "port", "none", error, sizeof error), 1);
}

// The command line takes the words that sim.ini takes, as the stand-in's own parser judges
// them, and every sample card the stand-in holds, with no list of its own.
TEST_F(CardlinkE2eTest, SimTakesTheWordsThatSimIniTakes) {
  struct Case {
    std::string action;  // "latency +5"
    std::string line;    // the same in sim.ini
  } cases[] = {
      {"latency +5", "[timing]\nlatency-ms=+5\n"},
      {"latency 60000", "[timing]\nlatency-ms=60000\n"},
      {"latency 60001", "[timing]\nlatency-ms=60001\n"},
      {"latency 5ms", "[timing]\nlatency-ms=5ms\n"},
      {"port +1001", "[reader]\nport=+1001\n"},
      {"port 17", "[reader]\nport=17\n"},
      {"inject SDT_OpenPort -0x1", "[inject]\nentry=SDT_OpenPort\ncode=-0x1\n"},
      {"inject SDT_OpenPort +2 1000000", "[inject]\nentry=SDT_OpenPort\ncode=+2\ntimes=1000000\n"},
      {"inject SDT_OpenPort 2 1000001", "[inject]\nentry=SDT_OpenPort\ncode=2\ntimes=1000001\n"},
      {"card ic +7", "[card]\nsample=ic\nic-number=+7\n"},
      {"card ic -7", "[card]\nsample=ic\nic-number=-7\n"},
  };
  const fs::path file = fs::path(scratch_.path()) / "words.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    std::ofstream(file, std::ios::binary) << c.line;
    std::string reason;
    const bool inFile = sdtsim::CheckScenarioFile(file.string(), &reason);
    ASSERT_EQ(Cardlink("sim reset").exitCode, 0);
    ToolRun run = Cardlink("sim " + c.action);
    EXPECT_EQ(run.exitCode, inFile ? 0 : 2) << reason << "\n" << Describe(run);
    if (!inFile) {
      EXPECT_THAT(run.err, HasSubstr(reason.substr(reason.rfind(": ") + 2)));
    }
  }
  for (const std::string& name : sdtsim::SampleCardNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Cardlink("sim card " + name).exitCode, 0);
  }
  ToolRun help = Cardlink("help sim");
  EXPECT_THAT(help.out, HasSubstr("foreign-2023")) << Describe(help);
}

// A scenario the stand-in cannot use makes a broken reader: no port opens, never the default
// card. `sim show` says so, and its JSON replaces bytes that are not UTF-8.
TEST_F(CardlinkE2eTest, UnusableScenarioIsABrokenReader) {
  fs::path card = fs::path(scratch_.path()) / "card.ini";
  std::ofstream(card) << "[ic]\nnumber=7\n";
  ASSERT_EQ(Cardlink("sim card-file " + Quoted(card.string())).exitCode, 0);
  fs::remove(card);  // the file the scenario names is gone
  ToolRun read = Cardlink("read --json");
  EXPECT_EQ(read.exitCode, 3) << Describe(read);
  EXPECT_EQ(read.document["initialized"], false);
  EXPECT_THAT(read.err, HasSubstr("answers as a broken reader")) << Describe(read);

  std::ofstream(dist_ / "hardware/sdt/sim.ini", std::ios::binary)
      << "[reader]\nsam=\xff\xfe\nport=99\n";
  ToolRun show = Cardlink("sim show --json");
  EXPECT_EQ(show.exitCode, 0) << Describe(show);
  ASSERT_TRUE(show.document.is_object()) << Describe(show);
  EXPECT_EQ(show.document["usable"], false);
  EXPECT_THAT(show.document["problem"].get<std::string>(), HasSubstr("port is not 1..16"));
  EXPECT_THAT(show.document["text"].get<std::string>(), HasSubstr("sam=\xEF\xBF\xBD"));
  EXPECT_EQ(Cardlink("read").exitCode, 3);
}

// Control characters from the card reach the terminal replaced, and as they are in JSON.
TEST_F(CardlinkE2eTest, CardDataCannotSteerTheTerminal) {
  fs::path card = fs::path(scratch_.path()) / "card.ini";
  std::ofstream(card) << "[holder]\nname=\x1b[2JEvil\nsex=1\nnation=01\nbirth=19900101\n"
                         "address=x\nid=110105199003071239\nauthority=y\nstart=20150101\n"
                         "end=20250101\n";
  ASSERT_EQ(Cardlink("sim card-file " + Quoted(card.string())).exitCode, 0);
  ToolRun text = Cardlink("read");
  EXPECT_EQ(text.exitCode, 0) << Describe(text);
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_TRUE(HasLine(text.out, "  姓名            \xEF\xBF\xBD[2JEvil")) << text.out;
  ToolRun json = Cardlink("read --json");
  EXPECT_EQ(json.document["fields"][0], "\x1b[2JEvil");
}

// The examples of a read are what the tool prints, in the default language: the text form in
// the README, and in the command reference (docs/cli.md) the JSON document of a good read and the
// failed read in English.
TEST_F(CardlinkE2eTest, ExamplesAreWhatTheToolPrints) {
  // The examples were read on 3 January 2027: the holder's age and the checks are that day's.
  SetToday("20270103");
  const std::string readme = ReadFile(CARDLINK_README);
  const std::string reference = ReadFile(CARDLINK_CLI_DOC);
  // The code block that follows `after` in `document`.
  auto block = [](const std::string& document, const std::string& after) {
    size_t at = document.find(after);
    if (at == std::string::npos) return std::string();
    size_t begin = document.find("```", at);
    begin = document.find('\n', begin) + 1;
    return document.substr(begin, document.find("```", begin) - begin);
  };
  // The examples read in /home/operator.
  auto asInReadme = [this](std::string text) {
    text = WithoutCr(text);
    const std::string folder = dist_.string();
    for (size_t at; (at = text.find(folder)) != std::string::npos;) {
      text.replace(at, folder.size(), "/home/operator");
    }
    return text;
  };
  ToolRun text = Cardlink("read");
  ASSERT_EQ(text.exitCode, 0) << Describe(text);
#if !defined(_WIN32)
  // On Windows the photo's absolute path is a Windows one.
  EXPECT_EQ(asInReadme(text.out),
            block(readme, "`cardlink read` (in Chinese, the default language"));
#endif

  ToolRun good = Cardlink("read --json");
  ASSERT_EQ(good.exitCode, 0) << Describe(good);
  EXPECT_EQ(good.document,
            json::parse(block(reference, "`cardlink read --json` prints one JSON document"),
                        nullptr, false));

  ASSERT_EQ(Cardlink("sim card none").exitCode, 0);
  ToolRun failed = Cardlink("read --json --prompt-error --lang en");
  EXPECT_EQ(failed.exitCode, 1) << Describe(failed);
  EXPECT_EQ(failed.document,
            json::parse(block(reference, "A failed read, here with no card on the reader"), nullptr,
                        false));
  std::string line = asInReadme(failed.err);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string said = "on stderr \"" + line;
  std::string prose =
      reference.substr(reference.find("A failed read, here with no card on the reader"));
  prose = prose.substr(0, prose.find("```"));
  std::replace(prose.begin(), prose.end(), '\n', ' ');
  EXPECT_THAT(prose, HasSubstr(said + "\"")) << failed.err;
}

// `cardlink help COMMAND` is the command's --help, for every command of the command table,
// help itself included; a bare `cardlink help` is the tool's.
TEST_F(CardlinkE2eTest, HelpOfEveryCommand) {
  ToolRun tool = Cardlink("help");
  EXPECT_EQ(tool.exitCode, 0) << Describe(tool);
  EXPECT_EQ(tool.out, Cardlink("--help").out);
  for (const cardlink::CommandDeclaration& declared : cardlink::Commands()) {
    const std::string command = declared.name;
    SCOPED_TRACE(command);
    EXPECT_THAT(tool.out, HasSubstr("\n  " + command + " ")) << "the tool's help lists it";
    ToolRun help = Cardlink(std::string("help ") + command);
    EXPECT_EQ(help.exitCode, 0) << Describe(help);
    EXPECT_EQ(help.out, Cardlink(std::string(command) + " --help").out);
  }
  ToolRun ofHelp = Cardlink("help help");
  EXPECT_EQ(ofHelp.exitCode, 0) << Describe(ofHelp);
  EXPECT_THAT(ofHelp.out, HasSubstr("显示本工具或某个命令的帮助"));
  EXPECT_THAT(Cardlink("--lang en help help").out,
              HasSubstr("show the help of the tool or of a command"));
  EXPECT_EQ(Cardlink("help reed").exitCode, 2);
}

// A run in Chinese has no English sentence: not in the help, not in a usage error (CLI11's
// own included), not in a check. Names stay names: options, files, libraries, the forms of
// sim's actions; an English sentence shows as three lower-case words in a row.
TEST_F(CardlinkE2eTest, AChineseRunHasNoEnglishSentence) {
  const std::regex sentence("[a-z]{2,} [a-z]{2,} [a-z]{2,}");
  const std::pair<const char*, int> runs[] = {
      {"--help", 0},
      {"read --help", 0},
      {"serve --help", 0},
      {"read --bogus", 2},
      {"read --type", 2},
      {"read --type x", 2},
      {"read --answer x", 2},
      {"sim", 2},
      {"reed", 2},
      {"--lang xx read", 2},
      {"check", 0},
      // The service's refusals of its options, once the run's language is known.
      {"serve --listen 10.0.0.1:80", 2},
      {"serve --listen 1.2.3:80", 2},
      {"serve --listen 127.0.0.1:65536", 2},
      {"serve --listen 0.0.0.0:80 --allow-remote", 2},
      {"--json serve", 2},
      {"serve --allow-origin https://Checkin.example.com", 2},
      {"serve --allow-origin https://checkin.example.com:443", 2},
      {"serve --allow-origin checkin.example.com", 2},
      {"serve --allow-origin https://[::1", 2},
  };
  for (const auto& [args, exitCode] : runs) {
    SCOPED_TRACE(args);
    ToolRun run = Cardlink(args);
    EXPECT_EQ(run.exitCode, exitCode) << Describe(run);
    for (const std::string& line : Lines(run.out + run.err)) {
      EXPECT_FALSE(std::regex_search(line, sentence)) << line;
    }
  }
  // The same runs in English do say sentences: the rule sees them.
  EXPECT_TRUE(std::regex_search(Cardlink("--lang en read --bogus").err, sentence));
}

// The command reference's exit-code and option tables (docs/cli.md) are the ones `cardlink
// --help` gives.
TEST_F(CardlinkE2eTest, ReferenceTablesMatchTheHelp) {
  const std::string reference = ReadFile(CARDLINK_CLI_DOC);
  ToolRun help = Cardlink("--lang en read --help");
  ASSERT_EQ(help.exitCode, 0) << Describe(help);
  auto cell = [](std::string text) {
    std::string escaped;
    for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    return escaped;
  };
  // Rows of the help's "Options:" and "Exit codes:" lists: "  NAME   TEXT".
  std::map<std::string, std::vector<std::string>> rows;
  std::string list;
  for (const std::string& line : Lines(help.out)) {
    if (line == "Options:" || line == "Exit codes:") {
      list = line;
      continue;
    }
    if (line.empty() || line.compare(0, 2, "  ") != 0) {
      if (!line.empty()) list.clear();
      continue;
    }
    if (list.empty()) continue;
    size_t gap = line.find("  ", 2);
    ASSERT_NE(gap, std::string::npos) << line;
    std::string name = line.substr(2, gap - 2);
    std::string text = line.substr(line.find_first_not_of(' ', gap));
    rows[list].push_back(list == "Options:" ? "| `" + cell(name) + "` | " + cell(text) + " |"
                                            : "| " + name + " | " + cell(text) + " |");
  }
  ASSERT_EQ(rows["Exit codes:"].size(), 8u) << help.out;
  ASSERT_GE(rows["Options:"].size(), 15u) << help.out;
  for (const char* header : {"| option | meaning |", "| code | meaning |"}) {
    SCOPED_TRACE(header);
    const std::vector<std::string>& expected =
        rows[std::string(header) == "| code | meaning |" ? "Exit codes:" : "Options:"];
    size_t at = reference.find(std::string(header) + "\n|---|---|\n");
    ASSERT_NE(at, std::string::npos);
    std::istringstream table(reference.substr(at));
    std::string line;
    std::getline(table, line);
    std::getline(table, line);
    std::vector<std::string> found;
    while (std::getline(table, line) && !line.empty() && line[0] == '|') found.push_back(line);
    EXPECT_EQ(found, expected);
  }
}

// `serve --help` names serve's own exit codes; options no browser request could ever match,
// and a --json that would mean nothing, are usage errors before anything starts.
TEST_F(CardlinkE2eTest, ServeHelpAndOptionsNoBrowserCanMatch) {
  ToolRun help = Cardlink("--lang en serve --help");
  EXPECT_EQ(help.exitCode, 0) << Describe(help);
  std::string codes = help.out.substr(help.out.find("Exit codes:"));
  EXPECT_THAT(codes, HasSubstr("stopped by Ctrl-C (SIGINT), SIGTERM or SIGHUP")) << codes;
  EXPECT_THAT(codes, HasSubstr("the port is in use")) << codes;
  EXPECT_THAT(codes, Not(HasSubstr("IC card"))) << codes;
  EXPECT_THAT(help.out, Not(HasSubstr("--json"))) << help.out;
  const std::pair<const char*, const char*> cases[] = {
      {"serve --json", "--json"},
      {"--json serve", "serve 不输出 JSON 文档"},
      {"serve --listen 127.0.0.010:18089", "--listen 127.0.0.010:18089：地址应为"},
      {"serve --allow-origin https://Checkin.example.com", "小写"},
      {"serve --allow-origin https://checkin.example.com:443", "https://checkin.example.com"},
      {"serve --allow-origin https://[", "IPv6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ToolRun run = Cardlink(c.first);
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(c.second)) << Describe(run);
  }
}

TEST_F(CardlinkE2eTest, OutputThatCannotBeWrittenFails) {
#if defined(_WIN32)
  GTEST_SKIP() << "no /dev/full";
#else
  for (const char* args : {"read --json", "read", "info", "sim show", "--help"}) {
    SCOPED_TRACE(args);
    ToolRun run = Cardlink(args, fs::path(), "", "", "/dev/full");
    EXPECT_EQ(run.exitCode, 6) << Describe(run);
    // The help too speaks the run's language.
    EXPECT_TRUE(HasLine(run.err, "cardlink: 无法写出输出：磁盘空间已满")) << Describe(run);
  }
#endif
}

#if !defined(_WIN32)
// A watch of thousands of polls without a card keeps its memory flat: nothing of a failed poll
// is kept, and a notice shown on every poll is printed once and counted.
TEST_F(CardlinkE2eTest, WatchKeepsItsMemoryFlat) {
  fs::path config = fs::path(scratch_.path()) / "fast.ini";
  std::ofstream(config) << "[common]\ntry-find-card-delay=0\n";
  // A card whose select fails every time: each poll's probe cannot tell, so each poll reads
  // (twice: a failed read is tried once more), and each read fails with the same notices.
  ASSERT_EQ(Cardlink("sim inject SDT_SelectIDCard 129 1000000").exitCode, 0);
  // AddressSanitizer holds freed memory back up to its quarantine: a small one, so that only
  // memory that is kept shows.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> environment = {
      std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
      ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"};
  auto rssKb = [](pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    }
    return -1L;
  };
  pid_t pid = Start({"read", "--watch", "--interval", "0", "--prompt-error", "--json", "--config",
                     config.string()},
                    environment);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long early = rssKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  long late = rssKb(pid);
  kill(pid, SIGINT);
  ToolRun run;
  EXPECT_EQ(Wait(pid, &run), 130) << run.err;
  ASSERT_TRUE(run.document.is_object()) << Describe(run);
  long attempts = run.document["attempts"].get<long>();
  RecordProperty("attempts", std::to_string(attempts));
  RecordProperty("rss_kb", std::to_string(early) + " -> " + std::to_string(late));
  std::printf("%ld polls; RSS %ld kB after 2 s, %ld kB after 7 s\n", attempts, early, late);
  EXPECT_GE(attempts, 3000);
  ASSERT_GT(early, 0);
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's own history grows with every call: only the other builds measure.
  late = early;
#endif
  EXPECT_LT(late - early, 6 * 1024) << "RSS grew from " << early << " to " << late << " kB";
  EXPECT_EQ(run.document["interrupted"], true);
  // The card that cannot be read is shown once.
  EXPECT_EQ(run.document["reads"].size(), 1u);
  // The select's failure and the read's notice, each counted at every read.
  ASSERT_EQ(run.document["messages"].size(), 2u) << Describe(run);
  EXPECT_EQ(run.document["messages"][0]["count"], attempts);
  EXPECT_EQ(run.document["messages"][1]["count"], attempts);

  // On stderr, the notice once and its count at the end.
  pid = Start({"read", "--watch", "--interval", "0", "--prompt-error", "--config", config.string()},
              environment);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, &run), 143) << run.err;
  const std::string notice = "[提示] 二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！";
  EXPECT_EQ(run.err.find(notice + "\n"), run.err.rfind(notice + "\n")) << run.err.substr(0, 2000);
  EXPECT_THAT(run.err, HasSubstr(notice + "：共显示 "));
  EXPECT_LT(run.err.size(), 2000u) << run.err.substr(0, 2000);
}

// A signal is acknowledged at once, even while the reader sleeps in a call; the run ends with
// 128 + the signal, says so in JSON, and leaves no temporary folder behind, also when a second
// signal ends it at once.
TEST_F(CardlinkE2eTest, SignalsAreAcknowledgedAndCleanUp) {
  fs::path temporary = fs::path(scratch_.path()) / "tmp";
  ASSERT_EQ(Cardlink("sim latency 600").exitCode, 0);
  struct Case {
    const char* name;
    std::vector<int> signals;
    int exitCode;
    bool document;
  };
  const Case cases[] = {
      {"Ctrl-C", {SIGINT}, 130, true},
      {"SIGTERM", {SIGTERM}, 143, true},
      {"SIGHUP", {SIGHUP}, 129, true},
      {"Ctrl-C twice", {SIGINT, SIGINT}, 130, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temporary);
    fs::create_directories(temporary);
    pid_t pid = Start({"read", "--json", "--trace"}, {"TMPDIR=" + temporary.string()});
    ASSERT_GT(pid, 0);
    // Inside the first vendor call of the initialisation.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto sent = std::chrono::steady_clock::now();
    for (int number : c.signals) {
      kill(pid, number);
      // The acknowledgement comes at once, well before the call ends.
      bool acknowledged = false;
      while (!acknowledged && std::chrono::steady_clock::now() - sent < std::chrono::seconds(2)) {
        acknowledged = Stderr().find("cardlink: 已收到中断：") != std::string::npos;
        if (!acknowledged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(acknowledged);
      EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    }
    ToolRun run;
    EXPECT_EQ(Wait(pid, &run), c.exitCode) << Describe(run);
    if (c.document) {
      ASSERT_TRUE(run.document.is_object()) << Describe(run);
      EXPECT_EQ(run.document["interrupted"], true);
      EXPECT_EQ(run.document["outcome"], "none");
      EXPECT_EQ(run.document["lastError"], "读卡开始前已被中断");
    }
    EXPECT_TRUE(fs::is_empty(temporary))
        << "left behind: " << fs::directory_iterator(temporary)->path();
  }
}

// A signal during a long find loop (1000 tries, 2 s before each, no card: a read of more than
// half an hour) ends the run within moments: the reader's remaining waits are cut, the reader
// is terminated (the document is written after that) and nothing is filed.
TEST_F(CardlinkE2eTest, SignalEndsALongFindLoopAtOnce) {
  fs::path config = fs::path(scratch_.path()) / "long.ini";
  std::ofstream(config) << "[common]\ntry-find-card-count=1000\ntry-find-card-delay=2000\n";
  ASSERT_EQ(Cardlink("sim card none").exitCode, 0);
  pid_t pid = Start({"read", "--json", "--lang", "en", "--config", config.string()}, {});
  ASSERT_GT(pid, 0);
  // Well inside the find loop: initialised, and waiting before a try.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  ToolRun run;
  EXPECT_EQ(Wait(pid, &run, std::chrono::seconds(10)), 130) << Describe(run);
  const auto took = std::chrono::steady_clock::now() - sent;
  RecordProperty(
      "exit_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_THAT(run.err, HasSubstr("cardlink: interrupted: the reader finishes the step it is in, "
                                 "then the tool ends"));
  ASSERT_TRUE(run.document.is_object()) << Describe(run);
  EXPECT_EQ(run.document["interrupted"], true);
  EXPECT_EQ(run.document["initialized"], true);
  EXPECT_EQ(run.document["outcome"], "failed");
  EXPECT_EQ(run.document["attempts"], 1);
  EXPECT_FALSE(fs::exists(dist_ / "img"));
  EXPECT_FALSE(fs::exists(dist_ / "photo.bmp"));
}
#endif

// Both catalogues cover every operator text and result-code text, and keep the one %s of
// 245 and 262.
TEST(CardlinkCatalogueTest, CoversEveryMessageNumber) {
  std::vector<int> numbers = {87, 245, 262, 419, 489, 553, 1013, 1014, 1015, 1016, 1017, 1018};
  for (int n = 975; n <= 1005; ++n) {
    if (n != 997 && n != 1004) numbers.push_back(n);
  }
  const std::string absent = "\x01";
  for (const char* name : {"en.ini", "zh_CN.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(
        HostSettings::SetTranslationCatalogue(std::string(CARDLINK_DIST_DIR) + "/lang/" + name));
    for (int n : numbers) {
      std::string text = translateCode(".\\cardlink_SDT", n, absent);
      EXPECT_NE(text, absent) << "message " << n;
      size_t percents = 0;
      for (char c : text) percents += c == '%';
      bool placeholder = n == 245 || n == 262;
      EXPECT_EQ(percents, placeholder ? 1u : 0u) << "message " << n;
      if (placeholder) {
        EXPECT_NE(text.find("%s"), std::string::npos) << "message " << n;
      }
    }
    EXPECT_EQ(translateCode(".\\cardlink_SDT", 997, absent), absent);
    EXPECT_EQ(translateCode(".\\cardlink_SDT", 1004, absent), absent);
  }
  HostSettings::SetTranslationCatalogue("");
}

}  // namespace
