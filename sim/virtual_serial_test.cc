// The virtual serial reader, reached through the host's RQSyncCom as the module reaches it;
// and the core under calls from several threads.
#include <chrono>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "host/sync_com.h"
#include "sim/entries.h"
#include "sim/sim.h"

namespace sdtsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSerialFrame = {0xAA, 0x00, 0x03, 0x26, 0x26, 0x00, 0x03, 0xBB};
const Bytes kIcFrame = {0xAA, 0x00, 0x03, 0x25, 0x26, 0x00, 0x00, 0xBB};

// Each test gets a fresh simulator and a running virtual reader, with the host's serial device for
// the default port pointed at the reader's pseudo-terminal. Exchange then goes through the host's
// own serial class, so a test covers the whole path from request bytes to reply bytes.
class VirtualSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Simulator::Instance().Reset();
    ASSERT_TRUE(reader_.Start());
    // Must follow Start, which is what gives SlavePath its value.
    HostSettings::SetSerialDevice(kDefaultPort, reader_.SlavePath());
  }
  void TearDown() override {
    reader_.Stop();
    HostSettings::ResetAll();
  }

  // One exchange as the module makes it: open, send, receive, close.
  Bytes Exchange(const Bytes& frame) {
    RQSyncCom com;
    Bytes reply;
    if (com.open(kDefaultPort, 115200, 8, 0, 0) >= 0) {
      com.send(frame.data(), static_cast<unsigned>(frame.size()));
      unsigned char buffer[1024] = {};
      int n = com.recv(buffer, sizeof buffer);
      // A failed open, and a receive that yields nothing, both come back as an empty reply.
      if (n > 0) reply.assign(buffer, buffer + n);
    }
    com.close();
    return reply;
  }

  // Recomputes the check from the received bytes, leaving out the start byte and the last two, the
  // check itself and the end byte. In a 14-byte reply it covers indexes 1 to 11.
  static std::uint8_t Check(const Bytes& reply) {
    std::uint8_t check = 0;
    for (std::size_t i = 1; i + 2 < reply.size(); ++i) check ^= reply[i];
    return check;
  }

  VirtualSerialReader reader_{kDefaultPort};
};

// No card is placed here: the card present after Reset supplies the serial number. The size is 3
// bytes of header, 1 of status, 8 of number, then check and end; the length field counts 1 + 8 =
// 9.
TEST_F(VirtualSerialTest, AnswersTheSerialNumberFrame) {
  Bytes reply = Exchange(kSerialFrame);
  ASSERT_EQ(reply.size(), 14u);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(reply[1], 0x00);
  EXPECT_EQ(reply[2], 0x09);
  EXPECT_EQ(reply[3], 0x00);
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.begin() + 12),
            (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(reply[12], Check(reply));
  EXPECT_EQ(reply[13], 0xBB);
  EXPECT_EQ(reader_.Requests(), std::vector<Bytes>{kSerialFrame});
}

TEST_F(VirtualSerialTest, AnswersTheIcNumberFrame) {
  // Four different bytes make the byte order visible: the lowest, 01, must arrive first.
  Simulator::Instance().PlaceCard(kDefaultPort, MakeIcCard(0x04030201));
  Bytes reply = Exchange(kIcFrame);
  ASSERT_EQ(reply.size(), 11u);
  EXPECT_EQ(reply[0], 0xAA);
  EXPECT_EQ(reply[3], 0x00);
  // The number starts at index 5, as the status at 3 and one more payload byte at 4 come before
  // it.
  EXPECT_EQ(Bytes(reply.begin() + 5, reply.begin() + 9), (Bytes{0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(reply[9], Check(reply));
  EXPECT_EQ(reply[10], 0xBB);
}

// A misfit must still bring a reply of full length, with only the status telling it from a good
// one.
TEST_F(VirtualSerialTest, ACardThatDoesNotFitGetsANonZeroStatus) {
  struct Case {
    const char* what;
    bool icCard;
    bool noCard;
    const Bytes* frame;
    std::size_t size;
  } cases[] = {
      {"serial number of an IC card", true, false, &kSerialFrame, 14},
      {"IC number of an identity card", false, false, &kIcFrame, 11},
      {"serial number without a card", false, true, &kSerialFrame, 14},
      {"IC number without a card", false, true, &kIcFrame, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings back the identity card, which the second case relies on, and undoes what the case
    // before it changed.
    Simulator::Instance().Reset();
    if (c.icCard) Simulator::Instance().PlaceCard(kDefaultPort, MakeIcCard(5));
    if (c.noCard) Simulator::Instance().RemoveCard(kDefaultPort);
    Bytes reply = Exchange(*c.frame);
    ASSERT_EQ(reply.size(), c.size);
    EXPECT_NE(reply[3], 0);
  }
}

// Runs each fault against an IC card that fits, so the fault alone explains the wrong byte or
// size. The closing kNone case shows that the reader recovers once the fault is lifted.
TEST_F(VirtualSerialTest, ScriptedFaults) {
  Simulator::Instance().PlaceCard(kDefaultPort, MakeIcCard(9));
  using Fault = VirtualSerialReader::Fault;
  struct Case {
    Fault fault;
    std::size_t size;  // of the IC reply
    int index;         // the byte that is wrong, -1 none
  } cases[] = {
      {Fault::kShortReply, 10, -1}, {Fault::kBadStatus, 11, 3}, {Fault::kBadStart, 11, 0},
      {Fault::kBadEnd, 11, 10},     {Fault::kNoReply, 0, -1},   {Fault::kNone, 11, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    reader_.SetFault(c.fault);
    Bytes reply = Exchange(kIcFrame);
    ASSERT_EQ(reply.size(), c.size);
    if (c.index == 0) {
      EXPECT_NE(reply[0], 0xAA);
    }
    if (c.index == 3) {
      EXPECT_NE(reply[3], 0);
    }
    if (c.index == 10) {
      EXPECT_NE(reply[10], 0xBB);
    }
    // A second request under the same fault shows that it is not used up by one reply. The card is
    // an IC card, so this is the misfit reply of 14 bytes, cut to 13 by the short fault.
    Bytes serial = Exchange(kSerialFrame);
    if (c.fault == Fault::kShortReply) {
      EXPECT_EQ(serial.size(), 13u);
    }
  }
}

// Every exchange opens and closes the host's side, so this fails if the line does not survive a
// close. The identity card stays on throughout: the 12 IC requests get misfit replies, still of 11
// bytes.
TEST_F(VirtualSerialTest, KeepsAnsweringAcrossRepeatedOpens) {
  for (int i = 0; i < 25; ++i) {
    Bytes reply = Exchange(i % 2 ? kIcFrame : kSerialFrame);
    ASSERT_EQ(reply.size(), i % 2 ? 11u : 14u) << "exchange " << i;
  }
  // One record for each exchange: none lost, split or doubled.
  EXPECT_EQ(reader_.Requests().size(), 25u);
}

TEST_F(VirtualSerialTest, StopsPromptlyAndTwice) {
  auto start = std::chrono::steady_clock::now();
  reader_.Stop();
  // The thread looks at its stop flag at least every 20 ms or so while idle; the wide bound leaves
  // room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  // Finds no thread to join and no descriptor to close; TearDown then stops the reader a third
  // time.
  reader_.Stop();
  RQSyncCom com;
  EXPECT_LT(com.open(kDefaultPort, 115200, 8, 0, 0), 0);  // the pty is gone
}

// Four threads call the entries on two ports while a fifth scripts results and swaps the card on
// one of them. The results of the calls are left unchecked because they depend on timing; the
// journal's count does not.
TEST(SimulatorThreadsTest, ConcurrentCallsKeepTheJournalWhole) {
  Simulator& sim = Simulator::Instance();
  sim.Reset();
  sim.AttachReader(2, "two");
  constexpr int kThreads = 4;
  constexpr int kCalls = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Threads 0 and 2 share the default port with the scripter; 1 and 3 share port 2.
      int port = t % 2 ? 2 : kDefaultPort;
      unsigned char text[512], photo[4024];
      unsigned textLength = 0, photoLength = 0;
      for (int i = 0; i < kCalls; ++i) {
        entries::ResetSAM(port, 1);
        entries::ReadBaseMsg(port, text, &textLength, photo, &photoLength, 1);
      }
    });
  }
  std::thread scripter([&sim] {
    for (int i = 0; i < kCalls; ++i) {
      sim.ScriptResult("SDT_ResetSAM", 3);
      // Readers may meet the port with or without a card, as removal and placing are separate
      // calls.
      sim.RemoveCard(kDefaultPort);
      Card card;
      SampleCard("default", &card);
      sim.PlaceCard(kDefaultPort, card);
    }
  });
  for (auto& thread : threads) thread.join();
  scripter.join();
  // Two entries per round: 4 * 200 * 2 = 1600. The scripter's calls must add none. The count is
  // taken after all joins, so no call is still under way.
  EXPECT_EQ(sim.Journal().size(), static_cast<std::size_t>(kThreads * kCalls * 2));
}

}  // namespace
}  // namespace sdtsim
