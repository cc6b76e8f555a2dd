// Scenario files and card files, and the stand-in applying the sim.ini beside it at load.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "host/sync_com.h"
#include "sim/entries.h"
#include "sim/sim.h"
#include "tests/support/standin_loader.h"
#include "tests/support/test_support.h"
#include "vendor/sdtapi.h"

namespace sdtsim {
namespace {

// The simulator is one instance for the whole process, so a test that left cards, readers or
// scripts behind would change the next one. Resetting on both sides gives a test the default
// state: one reader on kDefaultPort holding the "default" sample card.
class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override { sim().Reset(); }
  void TearDown() override {
    sim().Reset();
    // Simulator::Reset touches the simulator's own state alone, so the host's settings need this
    // separate reset.
    HostSettings::ResetAll();
  }
  Simulator& sim() { return Simulator::Instance(); }
  // Writes the text as sim.ini in the scratch folder, replacing the one from an earlier call in
  // the same test, and loads it from there. Pass options to see the reason for a refusal.
  bool Load(const std::string& content, ScenarioOptions* options = nullptr) {
    return LoadScenarioFile(dir_.Write("sim.ini", content), options);
  }
  testsupport::ScratchDir dir_;
};

TEST_F(ScenarioTest, MissingFileChangesNothing) {
  // Serves as a marker: a working default reader answers the open with 144, so the 1 below shows
  // that the failed load left the script alone.
  sim().ScriptResult("SDT_OpenPort", 1);
  ScenarioOptions options;
  EXPECT_FALSE(LoadScenarioFile(dir_.path() + "/none.ini", &options));
  EXPECT_NE(options.error.find("cannot be read"), std::string::npos);
  EXPECT_EQ(entries::OpenPort(kDefaultPort), 1);  // still scripted
}

TEST_F(ScenarioTest, ReaderCardInjectionsAndTiming) {
  ScenarioOptions options;
  // The [inject] section may be repeated, and its times key may be left out, as in the second
  // block.
  ASSERT_TRUE(
      Load("[reader]\nport=3\nsam=SAM-3\n"
           "[card]\nsample=long-term\n"
           "[inject]\nentry=SDT_ReadBaseMsg\ncode=65\ntimes=2\n"
           "[inject]\nentry=GetBmp\ncode=-1\n"
           "[timing]\nlatency-ms=0\n",
           &options))
      << options.error;
  // Naming port 3 moves the reader: the one that Reset had put on the default port must be gone.
  EXPECT_FALSE(sim().HasReader(kDefaultPort));
  EXPECT_EQ(sim().SamIdOf(3), "SAM-3");
  Card card, expected;
  ASSERT_TRUE(sim().CardOf(3, &card));
  SampleCard("long-term", &expected);
  EXPECT_EQ(card.text, expected.text);
  // With no [serial] section the virtual reader stays off, while serialPort still follows the port
  // of [reader].
  EXPECT_FALSE(options.virtualSerial);
  EXPECT_EQ(options.serialPort, 3);
}

TEST_F(ScenarioTest, CardChoices) {
  struct Case {
    const char* card;
    bool hasCard;
    Card::Kind kind;
    std::uint32_t icNumber;
  } cases[] = {
      {"sample=none", false, Card::Kind::kIdentity, 0},
      {"sample=ic", true, Card::Kind::kIc, 305419896},
      {"sample=ic\nic-number=4294967295", true, Card::Kind::kIc, 4294967295u},
      {"file=cards/ic.ini", true, Card::Kind::kIc, 1},
      {"file=cards/holder.ini", true, Card::Kind::kIdentity, 0},
  };
  // Card files go in the folder that holds sim.ini, so the relative file= paths of the cases lead
  // to them.
  dir_.Write("cards/ic.ini", "[ic]\nnumber=1\n");
  // The sixteen hex digits of serial become eight bytes, 01 to 08, and newest ends up in the
  // card's additional message, not in its text.
  dir_.Write("cards/holder.ini",
             "[holder]\nname=测试\nsex=2\nnation=05\nbirth=20000101\naddress=某地\n"
             "id=110105200001011236\nauthority=某局\nstart=20200101\nend=20300101\n"
             "newest=新某地\nserial=0102030405060708\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    ScenarioOptions options;
    ASSERT_TRUE(Load(std::string("[card]\n") + c.card + "\n", &options)) << options.error;
    Card card;
    ASSERT_EQ(sim().CardOf(kDefaultPort, &card), c.hasCard);
    if (!c.hasCard) continue;
    EXPECT_EQ(card.kind, c.kind);
    if (c.kind == Card::Kind::kIc) {
      EXPECT_EQ(card.icNumber, c.icNumber);
    }
  }
  // Reads the card left by cards/holder.ini, the last case, to check that its fields survive
  // encoding and decoding.
  Card card;
  ASSERT_TRUE(sim().CardOf(kDefaultPort, &card));
  Holder holder;
  ASSERT_TRUE(DecodeTextMessage(card.text, &holder));
  EXPECT_EQ(holder.name, "测试");
  EXPECT_EQ(holder.nation, "05");
  EXPECT_EQ(card.additional, EncodeAdditionalMessage("新某地"));
  EXPECT_EQ(card.serial, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// [card] sequence: each find meets the next card of the sequence (none: no card), the last
// staying.
TEST_F(ScenarioTest, CardSequenceChangesTheCardAtEachFind) {
  ASSERT_TRUE(Load("[card]\nsequence=default none long-term\n"));
  entries::OpenPort(kDefaultPort);
  unsigned char findInfo[4];
  // Finds 1, 2 and 3 meet default, none and long-term, giving 159, 128 and 159. Finds 4 and 5 stay
  // on long-term, so its ID number appears three times in names.
  std::vector<int> found;
  std::vector<std::string> names;
  for (int find = 0; find < 5; ++find) {
    found.push_back(entries::StartFindIDCard(kDefaultPort, findInfo, 0));
    Card card;
    Holder holder;
    // CardOf is asked after the find, since the find is what moves the sequence on. Without a card
    // the && stops before decoding and "-" is recorded.
    names.push_back(sim().CardOf(kDefaultPort, &card) && DecodeTextMessage(card.text, &holder)
                        ? holder.idNumber
                        : "-");
  }
  EXPECT_EQ(found, (std::vector<int>{159, 128, 159, 159, 159}));
  EXPECT_EQ(names, (std::vector<std::string>{"110105199003071239", "-", "110102195209180310",
                                             "110102195209180310", "110102195209180310"}));
  ScenarioOptions options;
  // One unknown name refuses the whole sequence, even after a valid one, and so does an empty
  // sequence.
  EXPECT_FALSE(Load("[card]\nsequence=default gold\n", &options));
  EXPECT_NE(options.error.find("unknown sample card 'gold' in sequence"), std::string::npos);
  EXPECT_FALSE(Load("[card]\nsequence=\n", &options));
}

TEST_F(ScenarioTest, NoReaderAnywhere) {
  // Reset has already put a reader on the default port, so port=none has to remove it and not
  // merely add none.
  ASSERT_TRUE(Load("[reader]\nport=none\n"));
  EXPECT_FALSE(sim().HasReader(kDefaultPort));
  for (int port = 1; port <= 16; ++port) EXPECT_FALSE(sim().HasReader(port));
}

TEST_F(ScenarioTest, InvalidFilesAreRefusedAndChangeNothing) {
  // One fault apiece: a port out of range, trailing characters after a number, unknown keys,
  // samples, entries and sections, a missing card file, a number one above the 32-bit maximum, an
  // injection lacking its entry or code, a code in words, a negative latency, a virtual value that
  // is not a digit, and a line that is no key=value pair.
  const char* files[] = {
      "[reader]\nport=17\n",
      "[reader]\nport=1001x\n",
      "[reader]\ncolour=blue\n",
      "[card]\nsample=gold\n",
      "[card]\nfile=missing.ini\n",
      "[card]\nsample=ic\nic-number=4294967296\n",
      "[inject]\ncode=3\n",
      "[inject]\nentry=SDT_Nonesuch\ncode=3\n",
      "[inject]\nentry=SDT_OpenPort\n",
      "[inject]\nentry=SDT_OpenPort\ncode=three\n",
      "[timing]\nlatency-ms=-5\n",
      "[serial]\nvirtual=yes\n",
      "[elsewhere]\nkey=1\n",
      "not an ini line\n",
  };
  for (const char* content : files) {
    SCOPED_TRACE(content);
    sim().Reset();
    // Detaching the reader makes a partial load visible: if a refused file had reset the simulator
    // on the way, the default reader would be back on this port.
    sim().DetachReader(kDefaultPort);
    ScenarioOptions options;
    EXPECT_FALSE(Load(content, &options));
    EXPECT_FALSE(options.error.empty());
    EXPECT_FALSE(sim().HasReader(kDefaultPort)) << "the simulator was changed";
  }
}

// The scenario and card files are named by the operator; only a regular file of a sane size
// is read, anything else is refused at once with the reason.
TEST_F(ScenarioTest, OnlyRegularFilesOfASaneSizeAreRead) {
  using testsupport::HostileFile;
  // The reason is the exact text that follows the path in the error, the same for scenario and
  // card files. The limit of 1048576 bytes is 1024 * 1024.
  struct Case {
    HostileFile kind;
    const char* reason;
  } cases[] = {
      {HostileFile::kFifo, ": not a regular file"},
      {HostileFile::kLinkToDevZero, ": not a regular file"},
      {HostileFile::kDirectory, ": not a regular file"},
      {HostileFile::kOversized, ": larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::HostileFileName(c.kind));
    const std::string path = dir_.path() + "/" + std::to_string(static_cast<int>(c.kind));
    if (!testsupport::MakeHostileFile(path, c.kind)) continue;  // no such file on this system
    ScenarioOptions options;
    Card card;
    std::string cardError;
    // Both start as true, so the expectations below fail unless the calls really ran and returned
    // false.
    bool scenarioLoaded = true;
    bool cardLoaded = true;
    // Opening a FIFO that has no writer can block, and /dev/zero never ends, so a loader that
    // tried to read them would hang. The ten-second bound is there for that case.
    testsupport::RunBounded(std::chrono::seconds(10), [&] {
      scenarioLoaded = LoadScenarioFile(path, &options);
      cardLoaded = LoadCardFile(path, &card, &cardError);
    });
    EXPECT_FALSE(scenarioLoaded);
    EXPECT_EQ(path + c.reason, options.error);
    EXPECT_FALSE(cardLoaded);
    EXPECT_EQ(path + c.reason, cardError);
  }
}

TEST_F(ScenarioTest, TheExampleCardFileLoads) {
  Card card;
  std::string error;
  // SDTSIM_SOURCE_DIR has to be defined as a string literal, because it is joined to the path at
  // compile time.
  ASSERT_TRUE(LoadCardFile(SDTSIM_SOURCE_DIR "/cards/example.ini", &card, &error)) << error;
  Holder holder;
  ASSERT_TRUE(DecodeTextMessage(card.text, &holder));
  EXPECT_TRUE(IdNumberCheckCharacterValid(holder.idNumber)) << holder.idNumber;
  EXPECT_FALSE(card.additional.empty());
}

TEST_F(ScenarioTest, CardFileErrors) {
  // Refused in turn: an empty file, a holder and an IC card in one file, a serial of one byte
  // where CardChoices gives eight, a negative seed, an empty number and an unknown key.
  struct Case {
    const char* content;
  } cases[] = {{""},
               {"[holder]\nname=x\n[ic]\nnumber=1\n"},
               {"[holder]\nserial=12\n"},
               {"[holder]\nphoto-seed=-1\n"},
               {"[ic]\nnumber=\n"},
               {"[holder]\nshoe=42\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Card card;
    std::string error;
    EXPECT_FALSE(LoadCardFile(dir_.Write("card.ini", c.content), &card, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The stand-in reads sim.ini beside itself when it is loaded. A copy of it in a folder of its
// own shares the core already loaded in this process.
TEST_F(ScenarioTest, StandinAppliesTheFileBesideItAtLoad) {
  std::string folder = dir_.path() + "/hardware/sdt";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(StandinFolder() + "/sdtapi.dll", folder + "/sdtapi.dll");
  // Has to be in place before the library is loaded below, since the file is applied at load.
  dir_.Write("hardware/sdt/sim.ini",
             "[reader]\nport=4\nsam=FROM-FILE\n[card]\nsample=no-additional\n"
             "[serial]\nvirtual=1\n");
  // Taken before the load, to compare with the path during it and after the library is released.
  std::string before = RQSyncCom::DevicePath(4);
  {
    // The inner block limits the library's lifetime: at its end the virtual serial reader must be
    // gone, and port 4 must map to its former device path again.
    LoadedLibrary sdtapi(folder + "/sdtapi.dll");
    ASSERT_TRUE(sdtapi.loaded()) << "cannot load " << sdtapi.path();
    EXPECT_EQ(sim().SamIdOf(4), "FROM-FILE");
    EXPECT_FALSE(sim().HasReader(kDefaultPort));
#if !defined(_WIN32)
    // The virtual serial reader is a pseudo-terminal: POSIX only ([serial] is ignored there).
    std::string slave = RQSyncCom::DevicePath(4);
    EXPECT_NE(slave, before);
    // A search from position 0 can match at index 0 alone, so this tests that the path starts with
    // /dev/pts/.
    EXPECT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
#endif
  }
  EXPECT_EQ(RQSyncCom::DevicePath(4), before);
}

// While loaded, the stand-in follows sim.ini: a card swapped, taken away, a reader gone and
// back, each seen at the next find or open; the open port stays open through a swap.
TEST_F(ScenarioTest, StandinFollowsTheFileWhileLoaded) {
  std::string folder = dir_.path() + "/hardware/sdt";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(StandinFolder() + "/sdtapi.dll", folder + "/sdtapi.dll");
  std::string path = dir_.Write("hardware/sdt/sim.ini", "[card]\nsample=default\n");
  LoadedLibrary sdtapi(folder + "/sdtapi.dll");
  ASSERT_TRUE(sdtapi.loaded()) << "cannot load " << sdtapi.path();
  // The calls go through the loaded copy's own exports, while sim() looks at the core they share.
  // The cast types must match the exported functions' signatures.
  auto open = reinterpret_cast<SDT_OpenPort_t>(sdtapi.Find("SDT_OpenPort"));
  auto find = reinterpret_cast<SDT_StartFindIDCard_t>(sdtapi.Find("SDT_StartFindIDCard"));
  ASSERT_TRUE(open != nullptr && find != nullptr);
  unsigned char info[4] = {};
  // Baseline for the changes below: 144 is a successful open, 159 a card found.
  ASSERT_EQ(open(kDefaultPort), 144);
  ASSERT_EQ(find(kDefaultPort, info, 0), 159);
  // Each change written as `cardlink sim` does: a new file renamed over the old one. Neither
  // the write time nor the size need move between two quick writes (the last two changes have
  // the same size): the stand-in tells them apart by their content.
  auto change = [&](const std::string& content) {
    std::string candidate = dir_.Write("hardware/sdt/sim.ini.new", content);
    std::filesystem::rename(candidate, path);
  };
  Card card;
  change("[card]\nsample=no-additional\n");
  EXPECT_EQ(find(kDefaultPort, info, 0), 159) << "the port stayed open";
  ASSERT_TRUE(sim().CardOf(kDefaultPort, &card));
  Holder holder;
  ASSERT_TRUE(DecodeTextMessage(card.text, &holder));
  EXPECT_EQ(holder.idNumber, "110108198506122469");
  // The reader stays and its card goes, which gives 128. With the reader gone as well, the next
  // change gives 2.
  change("[card]\nsample=none\n");
  EXPECT_EQ(find(kDefaultPort, info, 0), 128);
  change("[reader]\nport=none\n; no reader anywhere\n");  // not the size of the file before
  EXPECT_EQ(find(kDefaultPort, info, 0), 2) << "no reader behind the port";
  std::filesystem::remove(path);
  EXPECT_EQ(find(kDefaultPort, info, 0), 159) << "no file: the default reader and card";
  change("[card]\nsample=nonsense\n");
  EXPECT_EQ(open(kDefaultPort), 1) << "a file it cannot use: a broken reader";
}

}  // namespace
}  // namespace sdtsim
