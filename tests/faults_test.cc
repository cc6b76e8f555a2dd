// Faults from outside the module, each made real: working files that cannot be written, an
// img that is a file, vendor libraries that lack entries, lengths beyond the buffers, the
// serial device gone in the middle of an exchange, a listener that throws, a card taken away
// between find and read, and translation catalogues that are missing, malformed or hostile.
// Each time the module must fail as it says (or carry on), crash nowhere, and stay usable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/hardware.h"
#include "host/host_settings.h"
#include "host/utility.h"
#include "init/question_text.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/reader_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using sdtsim::Simulator;
using testsupport::Gbk;
using testsupport::JournalText;
using testsupport::LastResultIs;

constexpr int kPort = sdtsim::kDefaultPort;

class Faults : public ReaderFixture {
 protected:
  void SetUp() override {
    ReaderFixture::SetUp();
    // No waits of the module's own, so that a hang shows as one.
    SetConfig("common", "try-find-card-delay", 0);
    // Questions answered yes keep asking, also when the cases share a process.
    SetDefaultAnswer(6);
    sdtsim::Holder holder;
    ASSERT_TRUE(sdtsim::SampleHolder("default", &holder));
    idNumber_ = holder.idNumber;
    newestAddress_ = Gbk(holder.newestAddress);
  }

  // A read of the default card without the serial steps; the record when it succeeded.
  bool Read(std::vector<std::string>* out, int readSN = 0) {
    out->clear();
    return reader->readCard(*out, HW_CARD_2ND_ID, true, readSN);
  }
  // A read that must complete within `limit` (a held lock or a hang fails instead of
  // blocking the test); true when it succeeded with the default card's record.
  bool ReadsDefaultCardWithin(std::chrono::seconds limit) {
    auto read = std::async(std::launch::async, [this] {
      std::vector<std::string> out;
      return reader->readCard(out, HW_CARD_2ND_ID, false, 0) && out.size() == 13 &&
             out[4] == idNumber_;
    });
    if (read.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "the read did not finish";
      std::abort();  // the reader's thread cannot be joined
    }
    return read.get();
  }

  std::vector<std::string> TextsOf(MessageBoxCall::Form form) const {
    std::vector<std::string> texts;
    for (const MessageBoxCall& box : boxes()) {
      if (box.form == form) texts.push_back(box.text);
    }
    return texts;
  }

  std::string FiledPhoto() const { return "img/P" + idNumber_ + ".bmp"; }

  std::string idNumber_;
  std::string newestAddress_;
};

// Hostile files where the module's configuration files are expected (the host's profile
// readers read them): each counts as a missing file, so the defaults apply, nothing waits, and
// the host's trace line names the file.
struct HostileConfigCase {
  const char* name;
  bool deviceFile;  // else the shared .\config\hardware.ini
  testsupport::HostileFile kind;
};

class HostileConfigFiles : public Faults,
                           public ::testing::WithParamInterface<HostileConfigCase> {};

const char kReadFailed[] = "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！";

// What lies in the working folder, which the host and other users share and which may hold
// anything: files an earlier read left, links planted under the module's names, obstacles in
// the way of a name, a disk that takes no more. Tests run as root, for whom permission bits
// stop nothing, so each obstacle is something in the way of a name, or a file size limit in
// place of a full disk. Links point at a file outside the working folder that must stay as it
// was.
struct PlantedCase {
  const char* name;
  void (*plant)(const std::string& outside);
  int decoderResult;  // 0: the decoder behaves; 1: it reports success and writes nothing
  bool result;
  bool filed;  // the photo filed and named by the head-file name
  int lastResult;
  std::vector<std::string> failureNotices;  // UTF-8
  std::vector<std::string> filesLeft;       // in the working folder, beside img/ and config
  bool imgOnAnotherDisk = false;            // img/ a file system of its own, made before planting
  bool ourHostOnly = false;  // about how our host's own move works, which another host need not
};

constexpr char kOutsideContent[] = "root's own file";
// The default card's photo as filed, and the partial file of a move across disks.
constexpr char kPlantedPhoto[] = "img/P110105199003071239.bmp";
constexpr char kPlantedPartial[] = "img/P110105199003071239.bmp.moving";

void Link(const std::string& outside, const char* name) { fs::create_symlink(outside, name); }
void Write(const char* name, const char* content) { std::ofstream(name) << content; }
void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {bytes, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// On every host: what the host's file move returns decides nothing, the files do.
class Planted : public Faults,
                public ::testing::WithParamInterface<std::tuple<testhost::Host, PlantedCase>> {
 protected:
  void SetUp() override {
    testhost::Use(std::get<0>(GetParam()));
    Faults::SetUp();
  }
  void TearDown() override {
    struct rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    Faults::TearDown();
  }
  // Names in the working folder, directories ending with '/'; img/ and config/ are left out.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      std::string name = entry.path().filename().string();
      if (name == "img" && entry.is_directory()) continue;
      if (name == "config" || name.find(".ini") != std::string::npos) continue;
      names.push_back(name + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(HostileConfigFiles, CountAsMissingAndNothingWaits) {
  const HostileConfigCase& c = GetParam();
  std::string path = scratchPath() + "/config/hardware.ini";
  if (c.deviceFile) {
    path = configPath();
    RemoveConfigFile();
  } else {
    fs::create_directories(scratchPath() + "/config");
  }
  ASSERT_TRUE(testsupport::MakeHostileFile(path, c.kind));
  bool initialised = false;
  bool read = false;
  std::vector<std::string> out;
  testsupport::RunBounded(std::chrono::seconds(10), [&] {
    initialised = reader->initialize_impl();
    read = initialised && Read(&out);
  });
  EXPECT_TRUE(initialised);
  EXPECT_TRUE(read);
  // The oversized files hold debug=1 and OPEN_WHEN_EACH_READ=1, which must not take effect: the
  // module traces nothing of the read (the host's lines about the file are no module lines).
  for (const std::string& line : traces()) {
    EXPECT_EQ(line.find(" [sdt-"), std::string::npos) << line;
  }
  const std::vector<std::string> journal = JournalText();
  EXPECT_EQ(std::find(journal.begin(), journal.end(), "SDT_ClosePort(1001)"), journal.end());
  const std::string named = c.deviceFile ? path : ".\\config\\hardware.ini";
  bool traced = false;
  for (const std::string& line : traces()) traced = traced || line.rfind("host: " + named, 0) == 0;
  EXPECT_TRUE(traced);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileConfigFiles,
    ::testing::Values(
        HostileConfigCase{"DeviceFileFifo", true, testsupport::HostileFile::kFifo},
        HostileConfigCase{"DeviceFileLinkToDevZero", true,
                          testsupport::HostileFile::kLinkToDevZero},
        HostileConfigCase{"DeviceFileDirectory", true, testsupport::HostileFile::kDirectory},
        HostileConfigCase{"DeviceFileOversized", true, testsupport::HostileFile::kOversized},
        HostileConfigCase{"SharedFileFifo", false, testsupport::HostileFile::kFifo},
        HostileConfigCase{"SharedFileLinkToDevZero", false,
                          testsupport::HostileFile::kLinkToDevZero},
        HostileConfigCase{"SharedFileDirectory", false, testsupport::HostileFile::kDirectory},
        HostileConfigCase{"SharedFileOversized", false, testsupport::HostileFile::kOversized}),
    [](const ::testing::TestParamInfo<HostileConfigCase>& info) { return info.param.name; });

TEST_P(Planted, NothingPassesForTheHoldersPhotoAndNothingOutsideIsWritten) {
  const PlantedCase& c = std::get<1>(GetParam());
  if (c.ourHostOnly && std::get<0>(GetParam()) != testhost::Host::kOurs) {
    GTEST_SKIP() << "about our host's own file move";
  }
  ASSERT_TRUE(reader->initialize_impl());
  testsupport::ScratchDir outsideDir;
  const std::string outside = outsideDir.Write("root-only", kOutsideContent);
  std::unique_ptr<testsupport::FolderOnAnotherDisk> otherDisk;
  if (c.imgOnAnotherDisk) {
    otherDisk = std::make_unique<testsupport::FolderOnAnotherDisk>("img");
    if (otherDisk->path().empty()) GTEST_SKIP() << "img/ on another disk: " << otherDisk->reason();
  }
  c.plant(outside);
  if (c.decoderResult == 1) Simulator::Instance().ScriptResult("GetBmp", 1);

  std::vector<std::string> out;
  const bool result = Read(&out);
  struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &unlimited);

  EXPECT_EQ(result, c.result);
  EXPECT_TRUE(LastResultIs(*reader, c.lastResult));
  std::vector<std::string> expected;
  for (const std::string& text : c.failureNotices) expected.push_back(Gbk(text));
  EXPECT_EQ(TextsOf(MessageBoxCall::kFailure), expected);
  if (c.result) {
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out[4], idNumber_);
  } else {
    EXPECT_TRUE(out.empty());
  }
  if (c.filed) {
    EXPECT_EQ(reader->getHeadFileName(), "img\\P" + idNumber_ + ".bmp");
    // The filed photo is this card's, decoded in this read, and a plain file.
    sdtsim::Card card;
    ASSERT_TRUE(sdtsim::SampleCard("default", &card));
    const std::vector<std::uint8_t> expectedBitmap = sdtsim::PortraitOfPhotoMessage(card.photo);
    ASSERT_FALSE(expectedBitmap.empty());
    EXPECT_FALSE(fs::is_symlink(FiledPhoto()));
    std::ifstream filed(FiledPhoto(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(filed)), {});
    EXPECT_EQ(bytes, std::string(expectedBitmap.begin(), expectedBitmap.end()));
  } else {
    EXPECT_EQ(reader->getHeadFileName(), "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(FiledPhoto())));
  }
  EXPECT_EQ(Names(), c.filesLeft);
  // No partial copy of the move across disks stays to pass for a photo.
  EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(FiledPhoto() + ".moving")));
  // Nothing outside the working folder was written or added.
  std::ifstream kept(outside);
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, kOutsideContent);
  EXPECT_EQ(std::distance(fs::directory_iterator(outsideDir.path()), fs::directory_iterator()), 1);
}

const char kBusy[] = "未能独占相片工作目录（另一读卡正在使用）";
const char kNotFiled[] = "相片未能存入img目录";
const char kWltFailed[] = "保存相片文件zp.wlt失败";

INSTANTIATE_TEST_SUITE_P(
    Cases, Planted,
    ::testing::Combine(
        ::testing::ValuesIn(testhost::Available()),
        ::testing::Values(
            PlantedCase{"Nothing",
                        [](const std::string&) {},
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"}},
            // Links under each working name: the link goes, the file is made afresh.
            PlantedCase{"LinkAsPhotoMessage",
                        [](const std::string& o) { Link(o, "zp.wlt"); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"}},
            PlantedCase{"LinkToAFullDeviceAsPhotoMessage",
                        [](const std::string&) { Link("/dev/full", "zp.wlt"); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"}},
            PlantedCase{"LinkAsBitmap",
                        [](const std::string& o) { Link(o, "zp.bmp"); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"}},
            PlantedCase{"LinkAsPhoto",
                        [](const std::string& o) { Link(o, "photo.bmp"); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"}},
            // The lock file is never followed or taken away: the read fails as one that cannot
            // write its working files (no other read holds the folder).
            PlantedCase{"LinkAsLockFile",
                        [](const std::string& o) { Link(o, "zp.lock"); },
                        0,
                        false,
                        false,
                        241,
                        {kWltFailed},
                        {"zp.lock"}},
            // A link as the bitmap, planted while the decoder reports success without writing.
            PlantedCase{"LinkAsBitmapAndNoBitmapWritten",
                        [](const std::string& o) { Link(o, "zp.bmp"); },
                        1,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"zp.lock", "zp.wlt"}},
            // Files an earlier read left: never filed for this holder.
            PlantedCase{"StalePhotoAndNoBitmapWritten",
                        [](const std::string&) { Write("photo.bmp", "earlier holder"); },
                        1,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"zp.lock", "zp.wlt"}},
            PlantedCase{"StaleBitmapAndNoBitmapWritten",
                        [](const std::string&) { Write("zp.bmp", "earlier holder"); },
                        1,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"zp.lock", "zp.wlt"}},
            PlantedCase{"NoBitmapWritten",
                        [](const std::string&) {},
                        1,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"zp.lock", "zp.wlt"}},
            // Obstacles in the way of a name.
            PlantedCase{"PhotoMessageIsADirectory",
                        [](const std::string&) { fs::create_directory("zp.wlt"); },
                        0,
                        false,
                        false,
                        241,
                        {kWltFailed},
                        {"zp.lock", "zp.wlt/"}},
            PlantedCase{"BitmapIsADirectory",
                        [](const std::string&) { fs::create_directory("zp.bmp"); },
                        0,
                        false,
                        false,
                        -1,
                        {},
                        {"zp.bmp/", "zp.lock", "zp.wlt"}},
            PlantedCase{"PhotoIsADirectory",
                        [](const std::string&) { fs::create_directory("photo.bmp"); },
                        0,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"photo.bmp/", "zp.lock", "zp.wlt"}},
            PlantedCase{"ImgIsAFile",
                        [](const std::string&) { Write("img", "the host's own file"); },
                        0,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"img", "zp.lock", "zp.wlt"}},
            // A full disk: the photo message does not fit; the bitmap does not fit.
            PlantedCase{"DiskFullForThePhotoMessage",
                        [](const std::string&) { LimitFileSize(512); },
                        0,
                        false,
                        false,
                        241,
                        {kWltFailed},
                        {"zp.lock"}},
            PlantedCase{"DiskFullForTheBitmap",
                        [](const std::string&) { LimitFileSize(4096); },
                        0,
                        false,
                        false,
                        -1,
                        {},
                        {"zp.lock", "zp.wlt"}},
            // img/ on another disk: the photo is copied into a new partial file beside its name
            // and renamed into place; nothing there is written through.
            PlantedCase{"ImgOnAnotherDisk",
                        [](const std::string&) {},
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"},
                        true},
            PlantedCase{"ImgOnAnotherDiskLinkAsThePartialPhoto",
                        [](const std::string& o) { Link(o, kPlantedPartial); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"},
                        true,
                        true},
            PlantedCase{"ImgOnAnotherDiskLinkAsThePhoto",
                        [](const std::string& o) { Link(o, kPlantedPhoto); },
                        0,
                        true,
                        true,
                        144,
                        {},
                        {"zp.lock", "zp.wlt"},
                        true},
            PlantedCase{"ImgOnAnotherDiskFolderAsThePartialPhoto",
                        [](const std::string&) { fs::create_directory(kPlantedPartial); },
                        0,
                        true,
                        false,
                        244,
                        {kNotFiled},
                        {"zp.lock", "zp.wlt"},
                        true,
                        true})),
    [](const ::testing::TestParamInfo<std::tuple<testhost::Host, PlantedCase>>& info) {
      return testhost::NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Another process holds the working folder (here: the test, through its own descriptor of
// the lock file) for longer than a read may wait: the read gives up after its bounded wait,
// touches no working file, and the next read, once the folder is free, works.
TEST_F(Faults, WorkingFolderHeldElsewhereFailsTheReadAfterItsWait) {
  ASSERT_TRUE(reader->initialize_impl());
  const int held = open("zp.lock", O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::vector<std::string> out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(&out));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(3000));
  EXPECT_LT(waited, std::chrono::milliseconds(4500));
  EXPECT_TRUE(LastResultIs(*reader, 243));
  EXPECT_EQ(TextsOf(MessageBoxCall::kFailure), std::vector<std::string>{Gbk(kBusy)});
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(fs::exists("zp.wlt"));
  EXPECT_EQ(reader->getHeadFileName(), "");
  close(held);
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::is_regular_file(FiledPhoto()));
}

// A working folder in which no file can be made (here: one that was removed while it is the
// current folder, which stops root as well) fails the read with 241 and its text, at the first
// step that finds it, the lock: nothing there holds the folder, so the read is not reported as
// busy, and it fails at once rather than after the wait for a busy folder.
TEST_F(Faults, WorkingFolderThatCannotBeWrittenIs241) {
  ASSERT_TRUE(reader->initialize_impl());
  fs::create_directory("gone");
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((scratchPath() + "/gone").c_str()), 0);
  std::vector<std::string> out;
  const auto start = std::chrono::steady_clock::now();
  const bool read = Read(&out);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(chdir(scratchPath().c_str()), 0);
  EXPECT_FALSE(read);
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_TRUE(LastResultIs(*reader, 241));
  EXPECT_EQ(TextsOf(MessageBoxCall::kFailure), std::vector<std::string>{Gbk(kWltFailed)});
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
}

// After every obstacle is gone the module has kept nothing of it.
TEST_F(Faults, TheReadAfterAnObstacleFilesThePhoto) {
  ASSERT_TRUE(reader->initialize_impl());
  fs::create_directory("zp.wlt");
  std::vector<std::string> out;
  EXPECT_FALSE(Read(&out));
  fs::remove("zp.wlt");
  std::ofstream("img") << "the host's own file";
  EXPECT_TRUE(Read(&out));
  fs::remove("img");
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
  EXPECT_TRUE(fs::is_regular_file(FiledPhoto()));
  EXPECT_EQ(reader->getHeadFileName(), "img\\P" + idNumber_ + ".bmp");
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A holder's photo is personal data: after a read the photo and the working files are their
// owner's only, in an img/ made for the owner only; an img/ that was there keeps its mode (a
// host that shares it has set it so). The decoder's bitmap and the unfiled photo are gone.
TEST_F(Faults, ThePhotoAndTheWorkingFilesAreTheOwnersOnly) {
  ASSERT_TRUE(reader->initialize_impl());
  const mode_t previous = umask(022);
  std::vector<std::string> out;
  EXPECT_TRUE(Read(&out));
  EXPECT_EQ(ModeOf("img"), 0700u);
  EXPECT_EQ(ModeOf(FiledPhoto()), 0600u);
  EXPECT_EQ(ModeOf("zp.wlt"), 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status("zp.bmp")));
  EXPECT_FALSE(fs::exists(fs::symlink_status("photo.bmp")));

  fs::remove_all("img");
  fs::create_directory("img");
  chmod("img", 0755);
  EXPECT_TRUE(Read(&out));
  EXPECT_EQ(ModeOf("img"), 0755u);
  EXPECT_EQ(ModeOf(FiledPhoto()), 0600u);
  umask(previous);
}

// Stand-in libraries built without some entries (tests/CMakeLists.txt), each in its own
// device directory beside a copy of the photo decoder.
class LackingEntries : public Faults {
 protected:
  void UseDeviceDir(const std::string& dir) {
    HostSettings::SetDevConfigFile(dir, configPath());
    NewReader(dir);
  }
  bool Called(const std::string& entry) const {
    for (const std::string& call : JournalText()) {
      if (call.rfind(entry + "(", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(LackingEntries, OptionalEntriesMissingTheReaderStillWorks) {
  // No SDT_ReadNewAppMsg, SDT_GetCOMBaud, SDT_SetCOMBaud, SDT_ResetSAM.
  UseDeviceDir("sdt-lacking-optional");
  SetConfig("port", "combaud", 9600);
  SetConfig("common", "reset", 1);
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_TRUE(testsupport::LibraryMapped("/hardware/sdt-lacking-optional/sdtapi.dll"));
  EXPECT_EQ(reader->port, kPort);

  std::vector<std::string> out;
  ASSERT_TRUE(Read(&out));
  EXPECT_EQ(out[4], idNumber_);
  EXPECT_EQ(out[9], "");  // the newest address needs SDT_ReadNewAppMsg
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(Called("SDT_ReadNewAppMsg"));
  EXPECT_FALSE(Called("SDT_ResetSAM"));
  reader->terminate_impl();
  EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
}

// A library without the entries of the device identifier and the SAM reset: the operations
// that need them fail without a call, the others work.
TEST_F(LackingEntries, MissingEntryRefusesOnlyTheOperationsThatNeedIt) {
  UseDeviceDir("sdt-lacking-identifier");  // no SDT_GetSAMIDToStr, SDT_ResetSAM
  SetConfig("common", "check-dev-id", 0);
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ClearJournal();
  EXPECT_EQ(reader->getDeviceUniqueID(true), "");
  EXPECT_EQ(reader->ResetCardReader(kPort), -1);
  EXPECT_EQ(reader->CloseCardReader(), 0);
  EXPECT_EQ(JournalText(), std::vector<std::string>{"SDT_ClosePort(1001)"});
}

TEST_F(LackingEntries, ReadEntryMissingOnlyTheReadFails) {
  UseDeviceDir("sdt-lacking-read");  // no SDT_ReadBaseMsg
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_EQ(reader->getDeviceUniqueID(true), Simulator::Instance().SamIdOf(kPort));
  EXPECT_EQ(reader->check(), 0);

  std::vector<std::string> out;
  EXPECT_FALSE(Read(&out));
  EXPECT_TRUE(out.empty());
  // A refused call gives the code of "port not open".
  EXPECT_TRUE(LastResultIs(*reader, 1));
  EXPECT_EQ(std::vector<std::string>{reader->GetErrorInfo(1)}, TextsOf(MessageBoxCall::kFailure));
  EXPECT_TRUE(Called("SDT_SelectIDCard"));
}

TEST_F(LackingEntries, NoEntryAtAllInitialisationFailsCleanly) {
  UseDeviceDir("sdt-lacking-all");  // a library with no SDT_ entry
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
  EXPECT_TRUE(JournalText().empty());
  EXPECT_EQ(reader->check(), -1);
  std::vector<std::string> out;
  EXPECT_FALSE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
}

// Lengths that the vendor library reports beyond what the module's buffers hold.
struct LengthCase {
  const char* name;
  const char* entry;
  int which;
  unsigned length;
  bool success;
  bool newestAddress;  // the record keeps it
};

class ReportedLengths : public Faults, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReportedLengths, NoByteBeyondABufferIsUsed) {
  const LengthCase& c = GetParam();
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ScriptLength(c.entry, c.which, c.length);
  std::vector<std::string> out;
  EXPECT_EQ(c.success, Read(&out));
  if (c.success) {
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out[4], idNumber_);
    EXPECT_EQ(c.newestAddress ? newestAddress_ : "", out[9]);
  }
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ReportedLengths,
    ::testing::Values(LengthCase{"TextHuge", "SDT_ReadBaseMsg", 0, 1u << 30, true, true},
                      LengthCase{"TextAllBitsSet", "SDT_ReadBaseMsg", 0, 0xFFFFFFFFu, true, true},
                      // The decoder sees a file longer than a photo message and refuses it.
                      LengthCase{"PhotoHuge", "SDT_ReadBaseMsg", 1, 1u << 30, false, false},
                      LengthCase{"PhotoNone", "SDT_ReadBaseMsg", 1, 0, false, false},
                      LengthCase{"AdditionalHuge", "SDT_ReadNewAppMsg", 0, 0x80000000u, true, true},
                      LengthCase{"AdditionalNone", "SDT_ReadNewAppMsg", 0, 0, true, false}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST_F(Faults, TextCutShortFilesNoPhotoUnderAMissingNumber) {
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().ScriptLength("SDT_ReadBaseMsg", 0, 1);
  std::vector<std::string> out;
  Read(&out);
  EXPECT_EQ(reader->getHeadFileName(), "");
  EXPECT_FALSE(fs::exists("img"));
}

// The serial steps talk to the reader directly (open-inside mode). The device disappears
// after the request went out and before the reply is read.
TEST_F(Faults, SerialDeviceGoneInTheMiddleOfAnExchange) {
  SetConfig("common", "openinif", 1);
  ASSERT_TRUE(reader->initialize_impl());
  auto device = std::make_unique<sdtsim::VirtualSerialReader>(kPort);
  ASSERT_TRUE(device->Start());
  HostSettings::SetSerialDevice(kPort, device->SlavePath());
  device->SetFault(sdtsim::VirtualSerialReader::Fault::kNoReply);
  std::atomic<bool> done{false};
  std::thread unplug([&] {
    while (!done && device->Requests().empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->Stop();
  });

  std::vector<std::string> out;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(&out, 2));  // serial number required
  auto took = std::chrono::steady_clock::now() - started;
  done = true;
  unplug.join();
  EXPECT_LT(took, std::chrono::seconds(5));
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[4], idNumber_);
  EXPECT_EQ(out[12], "");
  EXPECT_EQ(std::vector<std::string>{Gbk("读取身份证的IC卡号失败！")},
            TextsOf(MessageBoxCall::kNotice));

  // A reader plugged in again answers the next read.
  device = std::make_unique<sdtsim::VirtualSerialReader>(kPort);
  ASSERT_TRUE(device->Start());
  HostSettings::SetSerialDevice(kPort, device->SlavePath());
  EXPECT_TRUE(Read(&out, 2));
  EXPECT_EQ(out[12].size(), 16u);
}

TEST_F(Faults, SerialDevicePathGoneBeforeTheExchange) {
  SetConfig("common", "openinif", 1);
  ASSERT_TRUE(reader->initialize_impl());
  HostSettings::SetSerialDevice(kPort, scratchPath() + "/no-such-tty");
  std::vector<std::string> out;
  EXPECT_TRUE(Read(&out, 11));  // serial number wanted, not required; then nothing else
  EXPECT_EQ(out[12], "");
  EXPECT_FALSE(Read(&out, 2));
}

// A listener of the read event that throws: the exception passes out of readCard, the device
// lock is released on the way, and the next read (on another thread) works and notifies.
TEST_F(Faults, ThrowingReadListenerLeavesTheLockFree) {
  ASSERT_TRUE(reader->initialize_impl());
  int thrower = CEventManager::Instance()->addListener(
      1002, [](int, std::intptr_t, void*) { throw std::runtime_error("listener failed"); });
  std::vector<std::string> out;
  EXPECT_THROW(reader->readCard(out, HW_CARD_2ND_ID, false, 0), std::runtime_error);
  CEventManager::Instance()->removeListener(thrower);

  std::atomic<int> heard{0};
  int listener =
      CEventManager::Instance()->addListener(1002, [&](int, std::intptr_t, void*) { ++heard; });
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
  EXPECT_EQ(heard, 1);
  CEventManager::Instance()->removeListener(listener);
}

TEST_F(Faults, CardRemovedBetweenFindAndRead) {
  ASSERT_TRUE(reader->initialize_impl());
  Simulator& sim = Simulator::Instance();
  sdtsim::Card card;
  ASSERT_TRUE(sim.CardOf(kPort, &card));
  sim.ScriptAction("SDT_ReadBaseMsg", [&sim] { sim.RemoveCard(kPort); });

  std::vector<std::string> out;
  EXPECT_FALSE(Read(&out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(LastResultIs(*reader, 128));
  // Unlike the find loop, a read that finds no card says so.
  EXPECT_EQ(std::vector<std::string>{reader->GetErrorInfo(128)}, TextsOf(MessageBoxCall::kFailure));
  EXPECT_EQ(std::vector<std::string>{Gbk(kReadFailed)}, TextsOf(MessageBoxCall::kNotice));
  EXPECT_EQ(reader->getHeadFileName(), "");

  sim.PlaceCard(kPort, card);
  EXPECT_TRUE(ReadsDefaultCardWithin(std::chrono::seconds(20)));
}

// Catalogues that cannot be used leave the default texts; a usable one whose texts carry
// printf conversions is shown as it stands, the path filled only where the question has it.
struct CatalogueCase {
  const char* name;
  const char* content;  // null: no file at all
  int accepted;         // 1 accepted, 0 refused, -1 either
};

class Catalogues : public Faults, public ::testing::WithParamInterface<CatalogueCase> {};

TEST_P(Catalogues, UnusableCataloguesLeaveTheDefaultTexts) {
  const CatalogueCase& c = GetParam();
  std::string path = scratchPath() + "/catalogue.ini";
  if (c.content != nullptr) std::ofstream(path, std::ios::binary) << c.content;
  bool accepted = HostSettings::SetTranslationCatalogue(path);
  if (c.accepted >= 0) {
    EXPECT_EQ(c.accepted == 1, accepted);
  }
  g_enableTranslate = 1;

  Simulator::Instance().Clear();  // no reader anywhere: question 245
  EXPECT_FALSE(reader->initialize_impl());
  std::vector<std::string> questions = TextsOf(MessageBoxCall::kQuestion);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(sdt_init::FillPathPlaceholder(
                Gbk("打开二代身份证读卡器失败，请检查设备是否连接到电脑并正确安装驱动。打开端口/"
                    "获取设备标志失败(配置文件=%s)。下次是否继续提示？"),
                configPath()),
            questions[0]);
  EXPECT_STREQ(Gbk("操作成功").c_str(), reader->GetErrorInfo(144));
  EXPECT_FALSE(translations().empty());  // translation was asked for
}

INSTANTIATE_TEST_SUITE_P(
    Unusable, Catalogues,
    ::testing::Values(CatalogueCase{"Missing", nullptr, 0}, CatalogueCase{"Empty", "", 1},
                      CatalogueCase{"FaultyLine", "[.\\cardlink_SDT]\n245=x\n[unclosed\n", 0},
                      CatalogueCase{"NotUtf8", "[.\\cardlink_SDT]\n245=\xB4\xF2\xBF\xAA\n", 0},
                      CatalogueCase{"KeyNoNumber", "[.\\cardlink_SDT]\nabc=x\n", 0},
                      CatalogueCase{"OtherSourceOnly", "[.\\other]\n245=x %s\n", 1},
                      CatalogueCase{"Garbage", "\xFF\xFE[\x01\n=\n\x7F", -1}),
    [](const ::testing::TestParamInfo<CatalogueCase>& info) { return info.param.name; });

TEST_F(Faults, HostileCatalogueTextsAreShownNotFormatted) {
  const std::string hostile = "%s%s%n%d%x%p%%%";
  std::string path = scratchPath() + "/catalogue.ini";
  std::ofstream(path) << "[.\\cardlink_SDT]\n"
                      << "87=" << hostile << "\n245=" << hostile << "\n262=" << hostile
                      << "\n489=" << hostile << "\n975=" << hostile << "\n";
  ASSERT_TRUE(HostSettings::SetTranslationCatalogue(path));
  g_enableTranslate = 1;

  Simulator::Instance().Clear();
  EXPECT_FALSE(reader->initialize_impl());
  std::vector<std::string> questions = TextsOf(MessageBoxCall::kQuestion);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(configPath() + "%s%n%d%x%p%%", questions[0]);

  // A read failure shows text 489 as it stands.
  Simulator::Instance().Reset();
  ClearRecords();
  ASSERT_TRUE(reader->initialize_impl());
  Simulator::Instance().RemoveCard(kPort);
  std::vector<std::string> out;
  EXPECT_FALSE(Read(&out));
  EXPECT_EQ(std::vector<std::string>{hostile}, TextsOf(MessageBoxCall::kNotice));

  // A missing library: text 87 as it stands.
  ClearRecords();
  HostSettings::SetDevConfigFile("nowhere", configPath());
  NewReader("nowhere");
  EXPECT_FALSE(reader->initialize_impl());
  EXPECT_EQ(std::vector<std::string>{hostile}, TextsOf(MessageBoxCall::kNotice));
}

}  // namespace
