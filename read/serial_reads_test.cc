// The serial-number and IC-number steps end to end: the module in the open-inside mode talks to
// the virtual reader on a pseudo-terminal through the host's serial port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/utility.h"
#include "read/read_events.h"
#include "read/serial_replies.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using sdtsim::Simulator;
using sdtsim::VirtualSerialReader;
using Fault = VirtualSerialReader::Fault;
using Bytes = std::vector<std::uint8_t>;

const Bytes kSerialFrame(sdt_serial::kSerialNumberFrame, sdt_serial::kSerialNumberFrame + 8);
const Bytes kIcFrame(sdt_serial::kIcNumberFrame, sdt_serial::kIcNumberFrame + 8);

// Compares whole lines, so the short "read2ndSN" trace is not confused with the longer "read2ndSN
// open port" one.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// Connects three parts: the virtual reader behind serial_, the simulated card reader 1001 and the
// module under test. Both read events are listened for, so a test can also prove that one was not
// sent.
class SerialReadsTest : public readtest::ReadFixture {
 protected:
  void SetUp() override {
    ReadFixture::SetUp();
    // The order matters: the slave path is registered once the virtual reader has started, and
    // before the module is initialised. Without openinif=1 SerialExchange would return before
    // opening the port.
    ASSERT_TRUE(serial_.Start());
    HostSettings::SetSerialDevice(1001, serial_.SlavePath());
    ASSERT_TRUE(Initialize("openinif=1"));
    Listen(kEventSecondRead);
    Listen(kEventIcCardRead);
  }
  void TearDown() override {
    serial_.Stop();
    ReadFixture::TearDown();
  }
  // ClearAll makes events() describe this read alone, whereas serial_.Requests() keeps adding up
  // over the reads of a test. Of the readSN values used here, 1 asks for an optional serial
  // number, 2 for a required one, 10 for the IC number and 12 for the required serial number
  // followed by the IC number.
  bool Read(std::vector<std::string>& out, int readSN, bool promptError = true) {
    ClearAll();
    return reader->readCard(out, HW_CARD_2ND_ID, promptError, readSN);
  }
  void PlaceIcCard(std::uint32_t number) {
    Simulator::Instance().PlaceCard(1001, sdtsim::MakeIcCard(number));
  }
  std::vector<readtest::SeenEvent> IcEvents() {
    std::vector<readtest::SeenEvent> ic;
    for (const auto& e : events()) {
      if (e.event == kEventIcCardRead) ic.push_back(e);
    }
    return ic;
  }

  VirtualSerialReader serial_{1001};
};

TEST_F(SerialReadsTest, SerialNumberGoesIntoElement12) {
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out, 2));
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[12], "0123456789abcdef");
  // Exactly one frame was sent: a successful read with readSN 2 does not go on to the IC number.
  EXPECT_EQ(serial_.Requests(), std::vector<Bytes>{kSerialFrame});
  // The announced record carries the serial number.
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].strings[12], "0123456789abcdef");
  const auto trace = traceMessages();
  EXPECT_TRUE(Contains(trace, "CCardReader_SDT::readCard read2ndSN"));
  EXPECT_TRUE(Contains(
      trace,
      "CCardReader_SDT::readCard read2ndSN open port[1001] return 0, 2ndSN=0123456789abcdef"));
}

struct SerialFaultCase {
  const char* what;
  Fault fault;
  const char* serial;  // element 12 afterwards
};

class SerialNumberFaults : public SerialReadsTest,
                           public testing::WithParamInterface<SerialFaultCase> {};

// Each fault is met twice, first with the serial number optional and then required. The optional
// read succeeds and is announced even with element 12 empty; the required read succeeds, and is
// announced, just when a serial number was parsed.
TEST_P(SerialNumberFaults, DecideElement12AndTheRequiredMode) {
  const SerialFaultCase& c = GetParam();
  serial_.SetFault(c.fault);
  // A parsed serial is 8 bytes written as 16 digits; the rejected cases expect an empty string.
  const bool got = std::string(c.serial).size() == 16;
  std::vector<std::string> optional;
  EXPECT_TRUE(Read(optional, 1));
  EXPECT_EQ(optional[12], c.serial);
  EXPECT_EQ(events().size(), 1u);

  std::vector<std::string> required;
  EXPECT_EQ(Read(required, 2), got);
  // The output record is filled even when the required read fails, so element 12 can still be
  // examined.
  EXPECT_EQ(required[12], c.serial);
  EXPECT_EQ(events().size(), got ? 1u : 0u);
  std::vector<std::string> texts;
  for (const MessageBoxCall& call : boxes()) texts.push_back(call.text);
  // The box appears because Read leaves promptError at true; a read that got its serial number
  // shows none.
  EXPECT_EQ(texts, got ? std::vector<std::string>{}
                       : std::vector<std::string>{testsupport::Gbk("读取身份证的IC卡号失败！")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialNumberFaults,
    testing::Values(SerialFaultCase{"shortReply", Fault::kShortReply, ""},
                    SerialFaultCase{"badStatus", Fault::kBadStatus, ""},
                    SerialFaultCase{"noReply", Fault::kNoReply, ""},
                    // Start and end bytes of a serial-number reply are not examined.
                    SerialFaultCase{"badStart", Fault::kBadStart, "0123456789abcdef"},
                    SerialFaultCase{"badEnd", Fault::kBadEnd, "0123456789abcdef"}),
    [](const testing::TestParamInfo<SerialFaultCase>& info) { return info.param.what; });

// Between sending a frame and reading the reply the module waits 200 ms, however soon the
// reader answers.
TEST_F(SerialReadsTest, ExchangeWaits200MsBeforeTheReply) {
  std::vector<std::string> out;
  // A steady clock is not moved by changes of the system time. Only lower bounds are checked,
  // since a busy machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Read(out, 2));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(out[12], "0123456789abcdef");
  EXPECT_GE(elapsed, std::chrono::milliseconds(200));
  // Two exchanges, two waits: the required serial number missing, then the IC number.
  serial_.SetFault(Fault::kNoReply);
  const auto again = std::chrono::steady_clock::now();
  // promptError is false here, so the missing serial number fails the read without a message box.
  EXPECT_FALSE(Read(out, 12, false));
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(400));
}

TEST_F(SerialReadsTest, FailedOpenIsSeenOnlyInTheTrace) {
  // Replaces the path set in SetUp with one that does not exist, so com.open fails and the frame
  // is never sent.
  HostSettings::SetSerialDevice(1001, scratchPath() + "/no-such-device");
  std::vector<std::string> out;
  EXPECT_TRUE(Read(out, 1));
  EXPECT_EQ(out[12], "");
  EXPECT_TRUE(serial_.Requests().empty());
  // The prefix ends in the minus sign, so any negative open result matches; the suffix requires
  // that nothing follows "2ndSN=".
  const std::string prefix = "CCardReader_SDT::readCard read2ndSN open port[1001] return -";
  const std::string suffix = ", 2ndSN=";
  int traced = 0;
  for (const std::string& line : traceMessages()) {
    // A matching line adds 1. The size test stands before the subtraction, which is unsigned and
    // would wrap for a line shorter than the suffix.
    traced += line.compare(0, prefix.size(), prefix) == 0 && line.size() > suffix.size() &&
              line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  EXPECT_EQ(traced, 1);
}

// The line as the last exchange left it on the pseudo-terminal, which keeps its settings
// while the virtual reader holds the other side.
termios LineSettings(const std::string& slavePath) {
  termios settings{};
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, and
  // O_NONBLOCK keeps the open from waiting for a carrier.
  const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // The ASSERT macros need a function returning void, so a failure is recorded here and the
  // descriptor is tested again below. The caller then gets zeroed settings.
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &settings), 0);
    ::close(fd);
  }
  return settings;
}

// "combaud" is read at every exchange, without a new initialisation; 0 gives 115200, and the
// line is eight data bits, no parity, one stop bit.
TEST_F(SerialReadsTest, BaudRateIsReadAtEveryExchange) {
  std::vector<std::string> out;
  ASSERT_TRUE(Read(out, 2));
  termios line = LineSettings(serial_.SlavePath());
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // A clear PARENB means no parity, and a clear CSTOPB means one stop bit.
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);

  SetConfig("port", "combaud", 9600);
  out.clear();
  ASSERT_TRUE(Read(out, 2));
  line = LineSettings(serial_.SlavePath());
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B9600));

  // A rate the port cannot take fails the open: nothing is sent.
  SetConfig("port", "combaud", 12345);
  out.clear();
  EXPECT_FALSE(Read(out, 2));
  // Requests are counted over the whole test: one each from the reads at 115200 and 9600, none
  // from the third.
  EXPECT_EQ(serial_.Requests().size(), 2u);
}

// Uses the smallest nonzero number and the largest 32-bit one, which show the zero padding and the
// unsigned formatting. The added listener examines the record while notify runs, the time in which
// its address is valid.
TEST_F(SerialReadsTest, IcNumberIsAnnouncedWithTheReaderInterface) {
  for (std::uint32_t number : {1u, 4294967295u}) {
    PlaceIcCard(number);
    std::string checkoutInListener;
    const int id = CEventManager::Instance()->addListener(
        kEventIcCardRead, [&](int, std::intptr_t param, void*) {
          const auto* record = reinterpret_cast<IcCardEventRecord*>(param);
          EXPECT_EQ(record->device, dynamic_cast<IHardwareImpl*>(reader.get()));
          EXPECT_EQ(record->reader, dynamic_cast<ItfCardReaderUID*>(reader.get()));
          checkoutInListener = reader->getInfo("checkout", "absent");
          // Writing "1" proves that the "0" found after the read comes from the module's second
          // addInfo, not from its first.
          reader->addInfo("checkout", "1");
        });
    std::vector<std::string> out;
    // The read reports failure and leaves out empty although the number was announced: an IC card
    // yields no identity record.
    EXPECT_FALSE(Read(out, 10));
    // The listener captures variables of this loop pass by reference, so it must be gone before
    // the next pass.
    CEventManager::Instance()->removeListener(id);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(serial_.Requests().back(), kIcFrame);
    const auto ic = IcEvents();
    ASSERT_EQ(ic.size(), 1u);
    std::vector<std::string> want(13);
    want[4] = number == 1 ? "0000000001" : "4294967295";
    EXPECT_EQ(ic[0].strings, want);
    EXPECT_EQ(checkoutInListener, "0");
    EXPECT_EQ(reader->getInfo("checkout", "absent"), "0");
  }
}

class IcNumberFaults : public SerialReadsTest, public testing::WithParamInterface<Fault> {};

// Unlike the serial-number reply, this one is also rejected for a wrong start or end byte.
// ReadIcCard then returns before its first addInfo, so "checkout" was never set and getInfo gives
// back the default "absent".
TEST_P(IcNumberFaults, GiveNoEventAndNoCheckout) {
  PlaceIcCard(305419896);
  serial_.SetFault(GetParam());
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, 10));
  EXPECT_EQ(serial_.Requests(), std::vector<Bytes>{kIcFrame});
  EXPECT_TRUE(IcEvents().empty());
  EXPECT_EQ(reader->getInfo("checkout", "absent"), "absent");
  EXPECT_TRUE(Contains(traceMessages(), "CCardReader_SDT::readCard readIcCard"));
}

INSTANTIATE_TEST_SUITE_P(Cases, IcNumberFaults,
                         testing::Values(Fault::kShortReply, Fault::kBadStatus, Fault::kBadStart,
                                         Fault::kBadEnd, Fault::kNoReply));

// The bad status spoils both replies: the first fails the required serial number, the second
// leaves the IC number empty, so neither event is sent.
TEST_F(SerialReadsTest, RequiredSerialMissingThenIcStep) {
  serial_.SetFault(Fault::kBadStatus);
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, 12));
  // Both exchanges took place, the serial number first; no event.
  EXPECT_EQ(serial_.Requests(), (std::vector<Bytes>{kSerialFrame, kIcFrame}));
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(out.size(), 13u);
}

// The read with 12 fails because the required serial number stays empty. With the card removed,
// the read with 10 reaches the IC step, which ends without a number.
TEST_F(SerialReadsTest, NoExchangeOutsideTheOpenInsideMode) {
  ASSERT_TRUE(Reinitialize("openinif=0"));
  std::vector<std::string> out;
  EXPECT_FALSE(Read(out, 12));
  Simulator::Instance().RemoveCard(1001);
  EXPECT_FALSE(Read(out, 10));
  EXPECT_TRUE(serial_.Requests().empty());
  for (const std::string& line : traceMessages()) {
    // This text is traced inside the examine callback, so its absence shows that the callback did
    // not run.
    EXPECT_EQ(line.find("open port["), std::string::npos) << line;
  }
}

}  // namespace
