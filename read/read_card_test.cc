// The read-card flow on the simulated reader: the record, the filed photo, the messages, the
// configured reopen, pause and reset, the readSN options, the trace, the ID number that must
// not steer a path, and a listener that throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "read/read_events.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using readtest::SeenEvent;
using sdtsim::Simulator;
using testsupport::Gbk;

const char kDefaultId[] = "110105199003071239";
const char kDefaultHeadFile[] = "img\\P110105199003071239.bmp";
const char kMessage419[] = "指定的硬件不支持这种卡类型！";
const char kMessage489[] = "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！";
const char kMessage553[] = "读取身份证的IC卡号失败！";

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

std::vector<std::string> Notices(const std::vector<MessageBoxCall>& boxes) {
  std::vector<std::string> texts;
  for (const MessageBoxCall& call : boxes) {
    if (call.form == MessageBoxCall::kNotice && call.buttons == 0 && call.flags == 0) {
      texts.push_back(call.text);
    }
  }
  return texts;
}

sdtsim::Card CardWithId(const std::string& id) {
  sdtsim::Holder holder;
  sdtsim::SampleHolder("default", &holder);
  holder.idNumber = id;
  return sdtsim::MakeIdentityCard(holder, 7, {1, 2, 3, 4, 5, 6, 7, 8});
}

class ReadCardTest : public readtest::ReadFixture {
 protected:
  void SetUp() override {
    ReadFixture::SetUp();
    Listen(kEventSecondRead);
    Listen(kEventIcCardRead);
  }
  bool Read(std::vector<std::string>& out, bool promptError = false, int readSN = 0,
            HW_CARD_TYPE type = HW_CARD_2ND_ID) {
    ClearAll();
    return reader->readCard(out, type, promptError, readSN);
  }
};

// The read suites that every host built to the host interfaces must pass: run on our host and
// on the strict one.
using HostReadCardTest = readtest::OnEachHost<ReadCardTest>;
INSTANTIATE_TEST_SUITE_P(Hosts, HostReadCardTest, testing::ValuesIn(testhost::Available()),
                         readtest::HostName);

TEST_F(ReadCardTest, UnsupportedTypeTouchesNothing) {
  ASSERT_TRUE(Initialize());
  for (bool promptError : {false, true}) {
    std::vector<std::string> out = {"kept"};
    EXPECT_FALSE(Read(out, promptError, 12, HW_CARD_IC));
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
    EXPECT_TRUE(Simulator::Instance().Journal().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(Notices(boxes()), promptError ? std::vector<std::string>{Gbk(kMessage419)}
                                            : std::vector<std::string>{});
    EXPECT_EQ(boxes().size(), promptError ? 1u : 0u);
    EXPECT_TRUE(readtest::DeviceLockFreeForOthers(*reader));
  }
}

TEST_P(HostReadCardTest, ReadFillsTheRecordFilesThePhotoAndAnnounces) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out, true, 0));
  const std::vector<std::string> want = {Gbk("陈思远"),
                                         Gbk("男"),
                                         Gbk("汉"),
                                         "19900307",
                                         kDefaultId,
                                         Gbk("某省某市和平区幸福路88号3栋2单元501室"),
                                         Gbk("某市公安局和平分局"),
                                         "20160601",
                                         "20360601",
                                         Gbk("某省某市新区光明大道100号"),
                                         "",
                                         "",
                                         ""};
  EXPECT_EQ(out, want);
  EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
  EXPECT_GT(readtest::FileSize("img/P110105199003071239.bmp"), 0);
  EXPECT_EQ(readtest::FileSize("photo.bmp"), -1);
  EXPECT_NE(reader->lastSuccessTime(), ACE_Time_Value::zero);
  EXPECT_TRUE(boxes().empty());

  const auto seen = events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].event, kEventSecondRead);
  const auto* record = reinterpret_cast<const SecondReadEventRecord*>(seen[0].param);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(seen[0].data, &out);
  EXPECT_EQ(seen[0].strings, want);

  const std::vector<std::string> trace = {
      Gbk("CCardReader_SDT::readCard ========>准备读取身份证信息, type=1,promptError=1, readSN=0"),
      Gbk("CCardReader_SDT::GetPersonMsgA 寻卡 return iRet=159(寻找找证/卡成功), success=0"),
      Gbk("CCardReader_SDT::GetPersonMsgA 选卡 return iRet=144(操作成功), success=1"),
      Gbk("CCardReader_SDT::GetPersonMsgA 读基本信息 return iRet=144(操作成功), success=1"),
      Gbk("CCardReader_SDT::GetPersonMsgA 读附加信息 return iRet=144(操作成功), "
          "无数据时会返回失败，可忽略"),
      Gbk("CCardReader_SDT::GetPersonMsgA 解码文本"),
      "CCardReader_SDT::readCard GetPersonMsgA success=1, will sleep=0",
      "CCardReader_SDT::readCard report=1",
  };
  EXPECT_EQ(traceMessages(), trace);
}

// A card whose layout is not read here fails the read with a result code of its own and a
// notice that names the card: no record, no photo, no event.
TEST_P(HostReadCardTest, RefusedCardTypesFailTheReadNamingTheCard) {
  struct Case {
    char cardType;
    int code;
    const char* notice;
  };
  const Case cases[] = {
      {'Y', 245, "不支持2023年版外国人永久居留身份证"},
      {'Q', 246, "不支持的证件类型 (Q)"},
  };
  ASSERT_TRUE(Initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cardType);
    sdtsim::Card card;
    ASSERT_TRUE(sdtsim::SampleCard("foreign-2023", &card));
    card.text[248] = static_cast<std::uint8_t>(c.cardType);
    Simulator::Instance().PlaceCard(1001, card);
    std::vector<std::string> out;
    EXPECT_FALSE(Read(out, true));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reader->GetLastError(), reader->GetErrorInfo(c.code));
    std::vector<std::string> failures;
    for (const MessageBoxCall& box : boxes()) {
      if (box.form == MessageBoxCall::kFailure) failures.push_back(box.text);
    }
    EXPECT_EQ(failures, std::vector<std::string>{Gbk(c.notice)});
    EXPECT_EQ(Notices(boxes()), std::vector<std::string>{Gbk(kMessage489)});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(readtest::FileSize("zp.wlt"), -1);  // refused before any working file
  }
}

// The other cards: each element holds only its own field, the two fields without a place of
// their own in the host's record go to elements 10 and 11 (the module reads them from the
// card's text message), and the photo is filed under the card's own number. A foreign card
// without a Chinese name is named by its English name in element 0 as well.
TEST_P(HostReadCardTest, OtherCardsFillTheirFieldsAndFileThePhotoUnderTheirNumber) {
  struct Case {
    const char* sample;
    std::vector<std::string> want;
    const char* headFile;
    bool withoutChineseName = false;
  };
  const Case cases[] = {
      {"permit",
       {Gbk("梁海澄"), Gbk("女"), "", "19880229", "810000198802290028",
        Gbk("广东省深圳市福田区莲花路1001号2栋3单元501"), Gbk("深圳市公安局"), "20230301",
        "20280301", "", "H12345678", "01", ""},
       "img\\P810000198802290028.bmp"},
      {"foreign-2017",
       {Gbk("江约翰"), Gbk("男"), "", "19790611", "GBR110079061002", "", "", "20170615", "20270615",
        "", "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK", "GBR", ""},
       "img\\PGBR110079061002.bmp"},
      {"foreign-2017",
       {"EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK", Gbk("男"), "", "19790611",
        "GBR110079061002", "", "", "20170615", "20270615", "",
        "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK", "GBR", ""},
       "img\\PGBR110079061002.bmp",
       true},
  };
  ASSERT_TRUE(Initialize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    sdtsim::Card card;
    ASSERT_TRUE(sdtsim::SampleCard(c.sample, &card));
    if (c.withoutChineseName) {
      for (int at = 158; at < 188; at += 2) {
        card.text[at] = 0x20;
        card.text[at + 1] = 0x00;
      }
    }
    Simulator::Instance().PlaceCard(1001, card);
    std::vector<std::string> out;
    ASSERT_TRUE(Read(out));
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(reader->getHeadFileName(), c.headFile);
    std::string photo = c.headFile;
    std::replace(photo.begin(), photo.end(), '\\', '/');
    EXPECT_GT(readtest::FileSize(photo), 0);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].strings, c.want);
  }
}

TEST_F(ReadCardTest, EventRecordNamesTheDeviceAndItsReaderInterface) {
  ASSERT_TRUE(Initialize());
  SecondReadEventRecord seen{nullptr, nullptr};
  const int id = CEventManager::Instance()->addListener(
      kEventSecondRead, [&](int, std::intptr_t param, void*) {
        seen = *reinterpret_cast<SecondReadEventRecord*>(param);
      });
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  CEventManager::Instance()->removeListener(id);
  EXPECT_EQ(seen.device, static_cast<IHardware*>(reader.get()));
  EXPECT_EQ(seen.reader, static_cast<ItfCardReader2nd*>(reader.get()));
}

// The head-file name names the photo of the last read that reached its photo: a read that fails
// before it (no card) leaves the previous name, a read whose photo cannot be filed empties it,
// the next read that files its photo names it again. A caller that wants this read's photo
// decides by the read's own result.
TEST_P(HostReadCardTest, HeadFileNameAfterAGoodAFailedAndAnUnfiledRead) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> first;
  ASSERT_TRUE(Read(first));
  EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
  Simulator::Instance().RemoveCard(1001);
  for (bool promptError : {false, true}) {
    std::vector<std::string> out = {"kept"};
    EXPECT_FALSE(Read(out, promptError, 0));
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
    EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
    EXPECT_TRUE(events().empty());
    // No card: the identity read itself is silent, so 489 is the only message.
    EXPECT_EQ(Notices(boxes()), promptError ? std::vector<std::string>{Gbk(kMessage489)}
                                            : std::vector<std::string>{});
    EXPECT_TRUE(Contains(traceMessages(),
                         "CCardReader_SDT::readCard GetPersonMsgA success=0, will sleep=0"));
  }

  Simulator::Instance().PlaceCard(1001, CardWithId(kDefaultId));
  std::filesystem::remove_all("img");
  std::ofstream("img") << "the host's own file";
  std::vector<std::string> unfiled;
  EXPECT_TRUE(Read(unfiled));
  EXPECT_EQ(unfiled[4], kDefaultId);
  EXPECT_EQ(reader->getHeadFileName(), "");
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 244));

  std::filesystem::remove("img");
  std::vector<std::string> again;
  EXPECT_TRUE(Read(again));
  EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 144));
}

// A photo that cannot be filed is told like every other failure of readCard: with promptError
// false no box at all (a polling host would block on a modal one, the device lock held), yet
// the caller learns it from the empty head-file name and the last result.
TEST_P(HostReadCardTest, PhotoNotFiledShowsANoticeOnlyWhenAskedTo) {
  ASSERT_TRUE(Initialize());
  std::ofstream("img") << "the host's own file";
  for (bool promptError : {false, true}) {
    std::vector<std::string> out;
    EXPECT_TRUE(Read(out, promptError, 0));
    EXPECT_EQ(reader->getHeadFileName(), "");
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 244));
    EXPECT_EQ(reader->GetLastError(), std::string(Gbk("相片未能存入img目录")));
    const std::vector<MessageBoxCall> shown = boxes();
    if (promptError) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, Gbk("相片未能存入img目录"));
    } else {
      EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(events().size(), 1u);  // the holder's record was read all the same
  }
}

// A card whose text cannot be converted reaches neither the record nor the photo folder.
TEST_P(HostReadCardTest, FailedParseIsAFailedReadThatFilesNothing) {
  ASSERT_TRUE(Initialize());
  HostSettings::SetGbkConversionAvailable(false);
  std::vector<std::string> out;
  const bool read = Read(out, true, 0);
  HostSettings::SetGbkConversionAvailable(true);
  EXPECT_FALSE(read);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(reader->lastSuccessTime(), ACE_Time_Value::zero);
  EXPECT_FALSE(std::filesystem::exists("img"));
  EXPECT_EQ(Notices(boxes()), std::vector<std::string>{Gbk(kMessage489)});
  EXPECT_EQ(boxes().front().text, Gbk("解析身份证信息失败"));
}

// A caller that hands in a vector that still holds an earlier record: this read's record is
// appended, and its own number names the photo and its own element 12 is checked, so the
// earlier holder's photo is not overwritten and their serial number counts for nothing.
TEST_F(ReadCardTest, ReusedVectorFilesThePhotoUnderThisReadsHolder) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out));
  const std::vector<std::string> firstRecord = out;
  const long firstPhotoSize = readtest::FileSize("img/P110105199003071239.bmp");
  ASSERT_GT(firstPhotoSize, 0);
  std::ofstream("img/P110105199003071239.bmp", std::ios::app) << "first holder";

  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("long-term", &card));
  Simulator::Instance().PlaceCard(1001, card);
  ASSERT_TRUE(Read(out));
  ASSERT_EQ(out.size(), 26u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 13), firstRecord);
  EXPECT_EQ(out[13 + 4], "110102195209180310");
  EXPECT_EQ(reader->getHeadFileName(), "img\\P110102195209180310.bmp");
  EXPECT_EQ(readtest::FileSize("img/P110105199003071239.bmp"), firstPhotoSize + 12);
  const std::vector<std::uint8_t> expected = sdtsim::PortraitOfPhotoMessage(card.photo);
  EXPECT_EQ(readtest::FileSize("img/P110102195209180310.bmp"), static_cast<long>(expected.size()));
  // Listeners get this read's 13 strings.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].strings, std::vector<std::string>(out.begin() + 13, out.end()));

  // The required serial number is this read's, which cannot be read here, not the one in the
  // earlier record.
  std::vector<std::string> withSerial = firstRecord;
  withSerial[12] = "0123456789abcdef";
  EXPECT_FALSE(Read(withSerial, false, 2));
  ASSERT_EQ(withSerial.size(), 26u);
  EXPECT_EQ(withSerial[13 + 12], "");
  EXPECT_TRUE(events().empty());
}

// The device's last success is a successful read's: failed reads of every kind leave it as it
// was, before any success and after one.
TEST_F(ReadCardTest, LastSuccessTimeOnlyAfterASuccessfulRead) {
  ASSERT_TRUE(Initialize());
  auto failures = [this] {
    std::vector<std::string> out;
    Simulator::Instance().ScriptResult("SDT_StartFindIDCard", 128);
    EXPECT_FALSE(Read(out));
    Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", 65);
    EXPECT_FALSE(Read(out));
    Simulator::Instance().ScriptResult("GetBmp", -4);
    EXPECT_FALSE(Read(out));
    EXPECT_FALSE(Read(out, false, 0, HW_CARD_IC));
  };
  failures();
  EXPECT_EQ(reader->lastSuccessTime(), ACE_Time_Value::zero);
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out));
  const ACE_Time_Value success = reader->lastSuccessTime();
  EXPECT_NE(success, ACE_Time_Value::zero);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  failures();
  EXPECT_EQ(reader->lastSuccessTime(), success);
}

// The readSN options without the open-inside mode: no serial exchange can take place, so the
// serial number stays empty.
struct OptionCase {
  const char* what;
  int readSN;
  bool card;
  bool promptError;
  bool result;
  bool event;
  bool serialStep;
  bool icStep;
  bool message553;
};

class ReadSnOptions : public ReadCardTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(ReadSnOptions, DecideTheStepsAndTheResult) {
  const OptionCase& c = GetParam();
  ASSERT_TRUE(Initialize());
  if (!c.card) Simulator::Instance().RemoveCard(1001);
  std::vector<std::string> out;
  EXPECT_EQ(Read(out, c.promptError, c.readSN), c.result);
  EXPECT_EQ(out.size(), c.card ? 13u : 0u);
  if (c.card) {
    EXPECT_EQ(out[12], "");
  }
  // The photo is filed whatever the serial number step says.
  EXPECT_EQ(reader->getHeadFileName(), c.card ? kDefaultHeadFile : "");
  EXPECT_EQ(events().size(), c.event ? 1u : 0u);
  const auto trace = traceMessages();
  EXPECT_EQ(Contains(trace, "CCardReader_SDT::readCard read2ndSN"), c.serialStep);
  EXPECT_EQ(Contains(trace, "CCardReader_SDT::readCard readIcCard"), c.icStep);
  EXPECT_EQ(Contains(trace, "CCardReader_SDT::readCard report=1"), c.event);
  const auto notices = Notices(boxes());
  EXPECT_EQ(Contains(notices, Gbk(kMessage553)), c.message553);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSnOptions,
    testing::Values(
        //         what, readSN, card, prompt, result, event, serial, ic, 553
        OptionCase{"none", 0, true, true, true, true, false, false, false},
        OptionCase{"optional", 1, true, true, true, true, true, false, false},
        OptionCase{"optionalOther", 7, true, true, true, true, true, false, false},
        OptionCase{"required", 2, true, true, false, false, true, false, true},
        OptionCase{"requiredSilent", 2, true, false, false, false, true, false, false},
        OptionCase{"icNoCard", 10, false, false, false, false, false, true, false},
        OptionCase{"icNotNeeded", 10, true, false, true, true, false, false, false},
        OptionCase{"requiredThenIc", 12, true, true, false, false, true, true, true},
        OptionCase{"icAfterFailedRead", 21, false, false, false, false, false, true, false},
        // C remainders: -1 % 10 is -1 and -12 % 10 is -2, both non-zero, neither 2.
        OptionCase{"negativeUnits", -1, true, true, true, true, true, false, false},
        OptionCase{"negativeBoth", -12, true, true, true, true, true, false, false},
        OptionCase{"negativeTensNoCard", -12, false, false, false, false, false, true, false}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.what; });

TEST_F(ReadCardTest, ResetAfterEveryReadWhenConfigured) {
  ASSERT_TRUE(Initialize("reset=1"));
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  EXPECT_EQ(testsupport::JournalText().back(), "SDT_ResetSAM(1001,0)");
  EXPECT_TRUE(
      Contains(traceMessages(), "CCardReader_SDT::readCard ResetCardReader(port=1001) return=0"));
  Simulator::Instance().RemoveCard(1001);
  Simulator::Instance().ScriptResult("SDT_ResetSAM", 96);
  EXPECT_FALSE(Read(out));
  EXPECT_EQ(testsupport::JournalText().back(), "SDT_ResetSAM(1001,0)");
  EXPECT_TRUE(
      Contains(traceMessages(), "CCardReader_SDT::readCard ResetCardReader(port=1001) return=-1"));
}

TEST_F(ReadCardTest, OpenWhenEachReadReopensAndReadsEvenWhenTheOpenFails) {
  ASSERT_TRUE(Initialize());
  std::filesystem::create_directories("config");
  { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=1\n"; }
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  auto journal = testsupport::JournalText();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[0], "SDT_ClosePort(1001)");
  EXPECT_EQ(journal[1], "SDT_OpenPort(1001)");
  EXPECT_EQ(journal[2], "SDT_StartFindIDCard(1001,0)");
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard OpenCardReader=0"));

  Simulator::Instance().ScriptResult("SDT_OpenPort", 1);
  EXPECT_FALSE(Read(out));
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard OpenCardReader=-1"));
  journal = testsupport::JournalText();
  EXPECT_NE(std::find(journal.begin(), journal.end(), "SDT_StartFindIDCard(1001,0)"),
            journal.end());
}

// In open-inside mode the vendor library opens and closes the port within each call, so the
// reopen before each read neither closes nor opens a port itself.
TEST_F(ReadCardTest, OpenWhenEachReadInOpenInsideModeLeavesThePortToTheLibrary) {
  ASSERT_TRUE(Initialize("openinif=1"));
  std::filesystem::create_directories("config");
  { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=1\n"; }
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  const auto journal = testsupport::JournalText();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front(), "SDT_StartFindIDCard(1001,1)");
  for (const std::string& call : journal) {
    EXPECT_EQ(call.rfind("SDT_ClosePort", 0), std::string::npos) << call;
    EXPECT_EQ(call.rfind("SDT_OpenPort", 0), std::string::npos) << call;
  }
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard OpenCardReader=0"));
}

// The configured pause follows the read and comes before the security-module reset: the reset
// is made at least the pause after the read ended.
TEST_F(ReadCardTest, PauseComesBeforeTheReset) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(Initialize("read-delay=150\nreset=1"));
  std::mutex mutex;
  Clock::time_point readEnded{};
  Clock::time_point resetDone{};
  HostSettings::SetTraceSink([&](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.find("GetPersonMsgA success=") != std::string::npos) readEnded = Clock::now();
    if (line.find("ResetCardReader(port=") != std::string::npos) resetDone = Clock::now();
  });
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  EXPECT_EQ(testsupport::JournalText().back(), "SDT_ResetSAM(1001,0)");
  ASSERT_NE(readEnded, Clock::time_point{});
  ASSERT_NE(resetDone, Clock::time_point{});
  EXPECT_GE(resetDone - readEnded, std::chrono::milliseconds(150));
}

TEST_F(ReadCardTest, PauseAfterFailedReadsToo) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(Initialize("read-delay=150"));
  Simulator::Instance().RemoveCard(1001);
  std::vector<std::string> out;
  const auto start = Clock::now();
  EXPECT_FALSE(Read(out));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_TRUE(Contains(traceMessages(),
                       "CCardReader_SDT::readCard GetPersonMsgA success=0, will sleep=150"));
}

// A negative delay in the configuration must not become an endless sleep that hangs the host.
TEST_F(ReadCardTest, NegativeDelaysSleepNotAtAll) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(Initialize("read-delay=-1\ntry-find-card-delay=-300\ntry-find-card-count=2"));
  std::vector<std::string> out;
  const auto start = Clock::now();
  EXPECT_TRUE(Read(out));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Contains(traceMessages(),
                       "CCardReader_SDT::readCard GetPersonMsgA success=1, will sleep=-1"));
}

// Settings that decide how long a read takes have maximums: a larger value counts as the
// maximum, with a trace line, so that no configuration can stall the host. The value used shows
// where a read shows it quickly: the find tries of a read without a card, a read's pause in its
// trace. The pauses of seconds are left to the clamp's own test (init/device_config_test.cc).
TEST_F(ReadCardTest, SettingsAboveTheirMaximumCountAsTheMaximum) {
  auto findTriesWithoutACard = [this] {
    sdtsim::Card card;
    EXPECT_TRUE(Simulator::Instance().CardOf(1001, &card));
    Simulator::Instance().RemoveCard(1001);
    ClearAll();
    std::vector<std::string> out;
    EXPECT_FALSE(Read(out));
    Simulator::Instance().PlaceCard(1001, card);
    const auto journal = Simulator::Instance().Journal();
    return static_cast<int>(
        std::count_if(journal.begin(), journal.end(),
                      [](const sdtsim::Call& c) { return c.entry == "SDT_StartFindIDCard"; }));
  };
  auto tracedPause = [this] {
    ClearAll();
    std::vector<std::string> out;
    EXPECT_TRUE(Read(out));
    const std::string traced = "CCardReader_SDT::readCard GetPersonMsgA success=1, will sleep=";
    for (const std::string& message : traceMessages()) {
      if (message.rfind(traced, 0) == 0) return std::stoi(message.substr(traced.size()));
    }
    ADD_FAILURE() << "no pause traced";
    return 0;
  };
  struct Case {
    const char* key;
    int value;
    int used;
    std::function<int()> seen;  // the value as a read shows it; none for a pause of seconds
  } cases[] = {
      {"try-find-card-count", 2147483647, 1000, findTriesWithoutACard},
      {"try-find-card-count", 1001, 1000, findTriesWithoutACard},
      {"try-find-card-count", 1000, 1000, findTriesWithoutACard},
      {"try-find-card-delay", 2147483647, 10000, nullptr},
      {"try-find-card-delay", 10000, 10000, nullptr},
      {"read-delay", 2147483647, 10000, nullptr},
      {"read-delay", 10001, 10000, nullptr},
      {"read-delay", -5, -5, tracedPause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.value));
    ClearAll();
    ASSERT_TRUE(Reinitialize(std::string(c.key) + "=" + std::to_string(c.value)));
    const std::string clampTrace = "CCardReader_SDT::initialize_impl " + Gbk("配置值超过上限 ") +
                                   c.key + "=" + std::to_string(c.value) + Gbk(", 按上限 ") +
                                   std::to_string(c.used) + Gbk(" 处理");
    EXPECT_EQ(c.used != c.value, Contains(traceMessages(), clampTrace));
    if (c.seen) {
      EXPECT_EQ(c.used, c.seen());
    }
  }
}

TEST_F(ReadCardTest, FindTriesWithoutACardEndAtTheMaximum) {
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(Initialize("try-find-card-count=2147483647"));
  Simulator::Instance().RemoveCard(1001);
  std::vector<std::string> out;
  const auto start = Clock::now();
  EXPECT_FALSE(Read(out));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  const auto journal = Simulator::Instance().Journal();
  EXPECT_EQ(1000, std::count_if(journal.begin(), journal.end(), [](const sdtsim::Call& call) {
              return call.entry == "SDT_StartFindIDCard";
            }));
}

TEST_F(ReadCardTest, NotificationOffSendsNoEventButTraces) {
  ASSERT_TRUE(Initialize("notify_2nd_read_event=0"));
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard report=0"));
}

TEST_F(ReadCardTest, CachedSettingsIgnoreLaterChanges) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out));
  ASSERT_EQ(events().size(), 1u);
  // Changed after the first read: no effect until the process restarts.
  SetConfig("common", "reset", 1);
  SetConfig("common", "notify_2nd_read_event", 0);
  std::filesystem::create_directories("config");
  { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=1\n"; }
  out.clear();
  EXPECT_TRUE(Read(out));
  EXPECT_EQ(events().size(), 1u);
  const auto journal = testsupport::JournalText();
  EXPECT_EQ(journal.front(), "SDT_StartFindIDCard(1001,0)");
  EXPECT_EQ(journal.back(), "GetBmp(0,2)");
}

// Each cached setting is read when its own step is first reached: a call refused for its card
// type reads none, a read without a card reaches the reset step but not the notification.
TEST_F(ReadCardTest, CachedSettingsAreReadWhenTheirStepIsFirstReached) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, false, 0, HW_CARD_IC));

  std::filesystem::create_directories("config");
  { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=1\n"; }
  SetConfig("common", "reset", 1);
  Simulator::Instance().RemoveCard(1001);
  EXPECT_FALSE(Read(out));
  auto journal = testsupport::JournalText();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[0], "SDT_ClosePort(1001)");
  EXPECT_EQ(journal[1], "SDT_OpenPort(1001)");
  EXPECT_EQ(journal.back(), "SDT_ResetSAM(1001,0)");

  SetConfig("common", "notify_2nd_read_event", 0);
  Simulator::Instance().PlaceCard(1001, CardWithId(kDefaultId));
  EXPECT_TRUE(Read(out));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard report=0"));
}

// A stored -1 is the value "not read yet": it reopens (it is non-zero) and is read again.
TEST_F(ReadCardTest, OpenWhenEachReadOfMinusOneIsReadAgain) {
  ASSERT_TRUE(Initialize());
  std::filesystem::create_directories("config");
  const auto reopens = [this](const char* value) {
    { std::ofstream("config/hardware.ini") << "[COMMON]\nOPEN_WHEN_EACH_READ=" << value << "\n"; }
    std::vector<std::string> out;
    EXPECT_TRUE(Read(out)) << value;
    return testsupport::JournalText().front() == "SDT_ClosePort(1001)";
  };
  EXPECT_TRUE(reopens("-1"));
  EXPECT_TRUE(reopens("-1"));
  EXPECT_FALSE(reopens("0"));
  EXPECT_FALSE(reopens("1"));  // 0 is kept
}

// Every operator text of the flow goes through the host's translation with its own number.
TEST_F(ReadCardTest, OperatorTextsAreTranslatedWithTheirNumbers) {
  ASSERT_TRUE(Initialize());
  g_enableTranslate = 1;
  const auto translated = [this] {
    std::vector<std::pair<int, std::string>> seen;
    for (const TranslateCall& call : translations()) {
      EXPECT_EQ(call.key, ".\\cardlink_SDT");
      seen.emplace_back(call.number, call.text);
    }
    return seen;
  };
  using Seen = std::vector<std::pair<int, std::string>>;
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, true, 0, HW_CARD_IC));
  EXPECT_EQ(translated(), (Seen{{419, Gbk(kMessage419)}}));
  // Without the open-inside mode no serial number can be read: the required one is missing.
  EXPECT_FALSE(Read(out, true, 2));
  EXPECT_EQ(translated(), (Seen{{553, Gbk(kMessage553)}}));
  Simulator::Instance().RemoveCard(1001);
  EXPECT_FALSE(Read(out, true, 0));
  EXPECT_EQ(translated(), (Seen{{489, Gbk(kMessage489)}}));
  g_enableTranslate = 0;
}

// An ID number from the card that is not 17 digits and a check character is no card's: the
// record does not hold a card, so the read fails (242) before the photo and names no file.
class MalformedIdNumber
    : public ReadCardTest,
      public testing::WithParamInterface<std::tuple<testhost::Host, const char*>> {
 protected:
  void SetUp() override {
    testhost::Use(std::get<0>(GetParam()));
    ReadCardTest::SetUp();
  }
};

TEST_P(MalformedIdNumber, FailsTheReadAndFilesNoPhoto) {
  const char* const number = std::get<1>(GetParam());
  ASSERT_TRUE(Initialize());
  std::vector<std::string> first;
  ASSERT_TRUE(Read(first));
  ASSERT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
  const auto filesBefore = readtest::WorkingFiles();

  Simulator::Instance().PlaceCard(1001, CardWithId(number));
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, true));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(testsupport::LastResultIs(*reader, 242));
  EXPECT_EQ(boxes().front().text, Gbk("解析身份证信息失败"));
  EXPECT_EQ(reader->getHeadFileName(), kDefaultHeadFile);
  EXPECT_TRUE(events().empty());
  // Nothing new anywhere: not in img/, not beside it, not above the working directory; and
  // no unfiled photo left behind.
  EXPECT_EQ(readtest::WorkingFiles(), filesBefore);
  EXPECT_EQ(readtest::FileSize("photo.bmp"), -1);
  const std::filesystem::path parent = std::filesystem::current_path().parent_path();
  EXPECT_FALSE(std::filesystem::exists(parent / "etc"));
  EXPECT_FALSE(std::filesystem::exists(parent.parent_path() / "etc" / "passwd.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedIdNumber,
                         testing::Combine(testing::ValuesIn(testhost::Available()),
                                          testing::Values("../../etc/passwd", "11010519491231002\\",
                                                          "..\\..\\..\\etc\\p",
                                                          "11010519491231/../", "1101051949123100",
                                                          "11010519491231002x")));

TEST_F(ReadCardTest, ListenerThatThrowsLeavesTheLockFree) {
  ASSERT_TRUE(Initialize());
  bool lockHeldInListener = false;
  const int id =
      CEventManager::Instance()->addListener(kEventSecondRead, [&](int, std::intptr_t, void*) {
        lockHeldInListener = !readtest::DeviceLockFreeForOthers(*reader);
        throw std::runtime_error("listener failed");
      });
  std::vector<std::string> out;
  EXPECT_THROW(Read(out), std::runtime_error);
  CEventManager::Instance()->removeListener(id);
  EXPECT_TRUE(lockHeldInListener);
  EXPECT_TRUE(readtest::DeviceLockFreeForOthers(*reader));
  std::vector<std::string> next;
  EXPECT_TRUE(Read(next));
  EXPECT_EQ(next[4], kDefaultId);
}

}  // namespace
