// The reader's quick look at its card: offered by name beside the card-reader interface, it
// finds and selects and does nothing else (no read, file, notice, event or wait, the last
// result as it was), and says card with the chip's select information, no card, or cannot tell.
#include "host/card_presence.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

using sdtsim::Simulator;

class CardPresenceTest : public readtest::ReadFixture {
 protected:
  ItfCardPresence* Presence() {
    return dynamic_cast<ItfCardPresence*>(reader->getInterface("ItfCardPresence"));
  }
  // Probes once from a clean record: the result, the code, the chip in hex, the calls made.
  struct Probed {
    int result;
    int code;
    std::string chip;
    std::vector<std::string> calls;
  };
  Probed Probe() {
    ClearAll();
    Probed probed{};
    unsigned char chip[8] = {0};
    probed.result = Presence()->probeCard(chip, &probed.code);
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char byte : chip) {
      probed.chip += kHex[byte >> 4];
      probed.chip += kHex[byte & 15];
    }
    probed.calls = testsupport::JournalText();
    return probed;
  }
};

TEST_F(CardPresenceTest, OfferedByNameApartFromTheCardReader) {
  ItfCardPresence* presence = Presence();
  ASSERT_NE(presence, nullptr);
  EXPECT_NE(static_cast<IFunction*>(presence), reader->getInterface("ItfCardReaderUID"));
  // A host that asks for the card reader meets it alone, as before.
  std::list<IFunction*> readers;
  EXPECT_EQ(reader->getInterface("ItfCardReaderUID", readers), 1);
  EXPECT_EQ(dynamic_cast<ItfCardReaderUID*>(static_cast<IFunction*>(presence)), nullptr);
  // Not initialised: nothing is called.
  Probed probed = Probe();
  EXPECT_EQ(probed.result, -1);
  EXPECT_EQ(probed.code, 0);
  EXPECT_TRUE(probed.calls.empty());
}

TEST_F(CardPresenceTest, FindsAndSelectsOnly) {
  ASSERT_TRUE(Initialize());
  const std::vector<std::string> before = readtest::WorkingFiles();
  const struct {
    const char* what;
    std::function<void()> arrange;
    int result;
    int code;
    const char* chip;
    std::vector<std::string> calls;
  } cases[] = {
      {"the default card",
       [] {},
       1,
       144,
       "0123456789abcdef",
       {"SDT_StartFindIDCard(1001,0)", "SDT_SelectIDCard(1001,0)"}},
      {"no card",
       [] { Simulator::Instance().RemoveCard(1001); },
       0,
       128,
       "0000000000000000",
       {"SDT_StartFindIDCard(1001,0)", "SDT_SelectIDCard(1001,0)"}},
      {"an IC card is no card of the probe's",
       [] {
         sdtsim::Card ic;
         sdtsim::SampleCard("ic", &ic);
         Simulator::Instance().PlaceCard(1001, ic);
       },
       0,
       128,
       "0000000000000000",
       {"SDT_StartFindIDCard(1001,0)", "SDT_SelectIDCard(1001,0)"}},
      {"a card found that does not answer the select",
       [] { Simulator::Instance().ScriptResult("SDT_SelectIDCard", 129); },
       -1,
       129,
       "0000000000000000",
       {"SDT_StartFindIDCard(1001,0)", "SDT_SelectIDCard(1001,0)"}},
      {"a reader gone from its port: the find's time-out, no select",
       [] { Simulator::Instance().DetachReader(1001); },
       -1,
       2,
       "0000000000000000",
       {"SDT_StartFindIDCard(1001,0)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Simulator::Instance().Reset();
    ASSERT_TRUE(Reinitialize(""));
    // A last result that no probe gives, left by a read that failed.
    ASSERT_TRUE(testsupport::MakeLastResult(*reader, 33));
    c.arrange();
    Probed probed = Probe();
    EXPECT_EQ(probed.result, c.result);
    EXPECT_EQ(probed.code, c.code);
    EXPECT_EQ(probed.chip, c.chip);
    EXPECT_EQ(probed.calls, c.calls);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 33));
    EXPECT_EQ(readtest::WorkingFiles(), before);
  }
}

}  // namespace
