// The stand-in sdtapi.dll, loaded with LoadLibraryA as the module loads it, against the simulated
// reader.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "sim/entries.h"
#include "sim/sim.h"
#include "sim/simulated_marker.h"
#include "tests/support/standin_loader.h"

namespace sdtsim {
namespace {

constexpr int kUsb = kDefaultPort;

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test calls through a table that
    // was not filled. The check also comes before Reset() because loading may apply a sim.ini
    // beside the library; Reset() then puts the default reader back over it.
    ASSERT_TRUE(standins_.loaded()) << "cannot load the stand-ins in " << StandinFolder();
    sim().Reset();
  }
  Simulator& sim() { return Simulator::Instance(); }

  // The module's buffers, zero-filled, with the lengths preset to 0.
  struct Buffers {
    unsigned char find[4] = {};
    unsigned char select[8] = {};
    // Larger than the 256-byte message, so that a test can see that the byte just after it is
    // still zero.
    unsigned char text[512] = {};
    unsigned textLength = 0;
    unsigned char photo[4024] = {};
    unsigned photoLength = 0;
    unsigned char additional[1024] = {};
    unsigned additionalLength = 0;
    char samId[128] = {};
  };

  // These wrappers write into b_. With the default inside of 0 the port must already be open; a
  // test that passes 1 needs no SDT_OpenPort.
  int Find(int port, int inside = 0) { return t().SDT_StartFindIDCard(port, b_.find, inside); }
  int Select(int port, int inside = 0) { return t().SDT_SelectIDCard(port, b_.select, inside); }
  int ReadBase(int port, int inside = 0) {
    return t().SDT_ReadBaseMsg(port, b_.text, &b_.textLength, b_.photo, &b_.photoLength, inside);
  }
  int ReadAdditional(int port, int inside = 0) {
    return t().SDT_ReadNewAppMsg(port, b_.additional, &b_.additionalLength, inside);
  }
  int SamId(int port, int inside = 0) { return t().SDT_GetSAMIDToStr(port, b_.samId, inside); }
  // Calls SDT_ResetSAM on one port; it is not sim().Reset(), which restores the whole core and
  // closes the ports.
  int Reset(int port, int inside = 0) { return t().SDT_ResetSAM(port, inside); }

  const SdtEntryTable& t() const { return standins_.table; }

  Standins standins_;
  Buffers b_;
};

TEST_F(StandinTest, EveryEntryOfTheTableIsExported) {
  const char* const names[] = {"SDT_GetCOMBaud",         "SDT_SetCOMBaud",    "SDT_OpenPort",
                               "SDT_ClosePort",          "SDT_GetSAMStatus",  "SDT_ResetSAM",
                               "SDT_SetMaxRFByte",       "SDT_GetSAMID",      "SDT_GetSAMIDToStr",
                               "SDT_StartFindIDCard",    "SDT_SelectIDCard",  "SDT_ReadBaseMsg",
                               "SDT_ReadMngInfo",        "SDT_ReadNewAppMsg", "SDT_ReadIINSNDN",
                               "SDT_ReadIINSNDNToASCII", "SDT_ReadFPMsg"};
  // EXPECT rather than ASSERT, so that one run names every missing entry.
  for (const char* name : names) EXPECT_NE(standins_.sdtapi().Find(name), nullptr) << name;
  EXPECT_NE(standins_.wltrs().Find("GetBmp"), nullptr);
  EXPECT_EQ(standins_.sdtapi().Find("GetBmp"), nullptr);
}

// Either stand-in alone tells that the reads are simulated: a site may have replaced one.
TEST_F(StandinTest, BothStandinsCarryTheSimulatedReadersMark) {
  for (const LoadedLibrary* library : {&standins_.sdtapi(), &standins_.wltrs()}) {
    auto mark = reinterpret_cast<SdtsimSimulatedReader_t>(library->Find(SDTSIM_MARKER_ENTRY));
    // Fatal, because the next check calls through the pointer.
    ASSERT_NE(mark, nullptr);
    // The text is spelled out instead of using SDTSIM_MARKER_TEXT, so a change of the macro fails
    // here rather than passing unnoticed.
    EXPECT_STREQ(mark(), "simulated reader");
  }
}

// The stack pointer where the macro stands (x86 only; 0 elsewhere).
#if defined(__i386__)
#define SDTSIM_STACK_POINTER(var) asm volatile("mov %%esp, %0" : "=r"(var))
#elif defined(__x86_64__)
#define SDTSIM_STACK_POINTER(var) asm volatile("mov %%rsp, %0" : "=r"(var))
#else
// With a constant 0 no movement is ever seen, so on these processors the test checks the results
// only.
#define SDTSIM_STACK_POINTER(var) (var) = 0
#endif

// Every entry called many times through the module's entry types, as the reads call them.
// On 32-bit Windows a library whose entries use another calling convention than the types
// (cdecl against stdcall) leaves the stack pointer moved by the size of the arguments after
// each call, silently at first: the stack pointer at the head of each pass must not move, and
// the results must stay right.
TEST_F(StandinTest, ManyReadsKeepTheStackPointerAndTheResults) {
  unsigned char buffer[4096] = {};
  unsigned length = 0;
  unsigned baud = 0;
  std::uintptr_t first = 0;
  std::uintptr_t moved = 0;
  int wrong = 0;
  // Stops at the first pass with a moved stack pointer or a wrong result, so that the remaining
  // passes do not run on a damaged stack.
  for (int pass = 0; pass < 2000 && moved == 0 && wrong == 0; ++pass) {
    std::uintptr_t now = 0;
    SDTSIM_STACK_POINTER(now);
    if (pass == 0) first = now;
    // The difference is unsigned: a pointer that moved down wraps to a large value, which is still
    // nonzero and so still counts as moved.
    if (now != first) moved = now - first;
    // Keeps the journal from growing over the 2000 passes.
    sim().ClearJournal();
    b_ = Buffers();
    // The comparison binds tighter than +=, so a mismatch adds 1 and a match adds 0.
    wrong += t().SDT_OpenPort(kUsb) != 144;
    wrong += t().SDT_GetSAMIDToStr(kUsb, b_.samId, 0) != 144;
    wrong += t().SDT_ResetSAM(kUsb, 0) != 144;
    wrong += t().SDT_StartFindIDCard(kUsb, b_.find, 0) != 159;
    wrong += t().SDT_SelectIDCard(kUsb, b_.select, 0) != 144;
    wrong +=
        t().SDT_ReadBaseMsg(kUsb, b_.text, &b_.textLength, b_.photo, &b_.photoLength, 0) != 144;
    wrong += t().SDT_ReadNewAppMsg(kUsb, b_.additional, &b_.additionalLength, 0) != 144;
    // The three lengths count as one mismatch at most. 70 bytes of additional message are 35 UCS-2
    // characters.
    wrong += b_.textLength != 256u || b_.photoLength != 1024u || b_.additionalLength != 70u;
    wrong += t().SDT_GetCOMBaud(kUsb, &baud) != 144;
    // Sets the rate that was just read, so the port enters the next pass with the same rate.
    t().SDT_SetCOMBaud(kUsb, baud, baud);
    wrong += t().SDT_GetSAMStatus(kUsb, 0) != entries::kNotSupported;
    wrong += t().SDT_SetMaxRFByte(kUsb, 80, 0) != entries::kNotSupported;
    wrong += t().SDT_GetSAMID(kUsb, buffer, 0) != entries::kNotSupported;
    wrong += t().SDT_ReadMngInfo(kUsb, buffer, 0) != entries::kNotSupported;
    wrong += t().SDT_ReadIINSNDN(kUsb, buffer, 0) != entries::kNotSupported;
    wrong += t().SDT_ReadIINSNDNToASCII(kUsb, buffer, 0) != entries::kNotSupported;
    wrong += t().SDT_ReadFPMsg(kUsb, buffer, &length, 0) != entries::kNotSupported;
    // No zp.wlt to decode: a failure code, but through the same two-argument call.
    char missing[] = "no-such-photo.wlt";
    // Only 1, the decoder's success code, counts as wrong; which failure code comes back is left
    // open.
    wrong += t().GetBmp(missing, 2) == 1;
    wrong += t().SDT_ClosePort(kUsb) != 144;
    // b_ was cleared at the head of the pass, so this text was written in this pass and is not
    // left from the one before.
    EXPECT_EQ(std::strcmp(b_.samId, "05.01-20261222-0000001-1234567890"), 0) << "pass " << pass;
  }
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(wrong, 0);
}

TEST_F(StandinTest, ReadsTheDefaultCardInNormalMode) {
  Card card;
  ASSERT_TRUE(SampleCard("default", &card));
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  // Asks the core directly about a port opened through the library, which shows that both use the
  // same Simulator.
  EXPECT_TRUE(sim().IsOpen(kUsb));
  EXPECT_EQ(SamId(kUsb), 144);
  EXPECT_STREQ(b_.samId, "05.01-20261222-0000001-1234567890");
  EXPECT_EQ(Reset(kUsb), 144);
  EXPECT_EQ(Find(kUsb), 159);
  EXPECT_EQ(Select(kUsb), 144);
  ASSERT_EQ(ReadBase(kUsb), 144);
  EXPECT_EQ(b_.textLength, 256u);
  EXPECT_EQ(b_.photoLength, 1024u);
  EXPECT_EQ(std::vector<unsigned char>(b_.text, b_.text + 256), card.text);
  EXPECT_EQ(std::vector<unsigned char>(b_.photo, b_.photo + 1024), card.photo);
  // The first byte after each message must still be zero: the entry writes the message's length,
  // not the buffer's.
  EXPECT_EQ(b_.text[256], 0);
  EXPECT_EQ(b_.photo[1024], 0);
  ASSERT_EQ(ReadAdditional(kUsb), 144);
  EXPECT_EQ(b_.additionalLength, 70u);
  EXPECT_EQ(std::vector<unsigned char>(b_.additional, b_.additional + 70), card.additional);
  EXPECT_EQ(t().SDT_ClosePort(kUsb), 144);
  EXPECT_FALSE(sim().IsOpen(kUsb));
}

TEST_F(StandinTest, CardsThatAreNotThereOrNotIdentityCards) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int find, select, read, additional;
  } cases[] = {
      {"no card", [&] { sim().RemoveCard(kUsb); }, 128, 129, 128, 128},
      {"IC card", [&] { sim().PlaceCard(kUsb, MakeIcCard(7)); }, 128, 129, 128, 128},
      {"no additional message",
       [&] {
         Card card;
         SampleCard("no-additional", &card);
         sim().PlaceCard(kUsb, card);
       },
       159, 144, 144, 145},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the default card and closes the port, so no case depends on the one before it.
    sim().Reset();
    c.arrange();
    b_ = Buffers();
    ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
    EXPECT_EQ(Find(kUsb), c.find);
    // Select and the reads are called even when find failed, so each entry must report the missing
    // card itself: select with 129, the reads with 128.
    EXPECT_EQ(Select(kUsb), c.select);
    EXPECT_EQ(ReadBase(kUsb), c.read);
    EXPECT_EQ(ReadAdditional(kUsb), c.additional);
    // A failed read leaves the lengths as the caller preset them.
    if (c.additional != 144) {
      EXPECT_EQ(b_.additionalLength, 0u);
    }
    if (c.read != 144) {
      EXPECT_EQ(b_.textLength, 0u);
    }
  }
}

TEST_F(StandinTest, PortStatesGiveTheirCodes) {
  sim().AttachReader(3, "serial-sam");
  sim().SetUnopenable(4, true);
  // port, open, then ResetSAM / GetSAMIDToStr / find, normal mode after the open
  struct Case {
    int port;
    int open;
    int afterOpen;
  } cases[] = {
      {kUsb, 144, 144}, {3, 144, 144},  // readers
      {1002, 144, 2},   {5, 144, 2},    // open, but nothing answers
      {4, 1, 1},                        // cannot be opened
      {0, 1, 1},        {17, 1, 1},    {1000, 1, 1}, {1017, 1, 1}, {-1, 1, 1},  // not ports
  };
  // The invalid numbers sit just outside the two ranges: 0 and 17 around the serial ports 1 to 16,
  // 1000 and 1017 around the USB ports 1001 to 1016.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(Reset(c.port), 1) << "before open";
    EXPECT_EQ(t().SDT_OpenPort(c.port), c.open);
    EXPECT_EQ(Reset(c.port), c.afterOpen);
    EXPECT_EQ(SamId(c.port), c.afterOpen);
    int find = Find(c.port);
    // Port 1001 holds the default card and gives 159. Port 3 has a reader but no card and gives
    // 128. Elsewhere find repeats the code of the other calls, such as 2 on port 1002.
    EXPECT_EQ(find, c.afterOpen == 144 ? (c.port == kUsb ? 159 : 128) : c.afterOpen);
    // Close succeeds exactly where open did, so port 1002 closes with 144 although no reader
    // answers on it.
    EXPECT_EQ(t().SDT_ClosePort(c.port), c.open) << "close";
  }
  // The buffer is not cleared between cases. Port 3 is the last one with a reader, so its
  // identifier remaining here shows that the failed calls after it wrote nothing.
  EXPECT_STREQ(b_.samId, "serial-sam");
}

TEST_F(StandinTest, OpenAndCloseRules) {
  EXPECT_EQ(t().SDT_ClosePort(kUsb), 1);
  EXPECT_EQ(t().SDT_OpenPort(kUsb), 144);
  // Opening an open port succeeds but is not counted: one close shuts it, and the second close
  // gives 1.
  EXPECT_EQ(t().SDT_OpenPort(kUsb), 144);
  EXPECT_EQ(t().SDT_ClosePort(kUsb), 144);
  EXPECT_EQ(t().SDT_ClosePort(kUsb), 1);
  EXPECT_EQ(Find(kUsb), 1);
}

TEST_F(StandinTest, CallsOnAClosedPortFailWithOne) {
  EXPECT_EQ(Reset(kUsb), 1);
  EXPECT_EQ(SamId(kUsb), 1);
  EXPECT_EQ(Find(kUsb), 1);
  EXPECT_EQ(Select(kUsb), 1);
  EXPECT_EQ(ReadBase(kUsb), 1);
  EXPECT_EQ(ReadAdditional(kUsb), 1);
  EXPECT_EQ(b_.samId[0], '\0');
  EXPECT_EQ(b_.textLength, 0u);
}

TEST_F(StandinTest, OpenInsideModeOpensAndClosesWithinEachCall) {
  EXPECT_EQ(SamId(kUsb, 1), 144);
  EXPECT_EQ(Reset(kUsb, 1), 144);
  EXPECT_EQ(Find(kUsb, 1), 159);
  EXPECT_EQ(Select(kUsb, 1), 144);
  EXPECT_EQ(ReadBase(kUsb, 1), 144);
  EXPECT_EQ(ReadAdditional(kUsb, 1), 144);
  EXPECT_FALSE(sim().IsOpen(kUsb));
  // An unopenable port fails inside the call; a port without a reader times out.
  sim().SetUnopenable(1003, true);
  EXPECT_EQ(Find(1003, 1), 1);
  EXPECT_EQ(Find(1004, 1), 2);
  // 2000 is not a port number, so opening inside the call fails with 1, whereas 1004 is a valid
  // port without a reader and times out with 2.
  EXPECT_EQ(Find(2000, 1), 1);
  // A port the caller opened stays open.
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  EXPECT_EQ(Find(kUsb, 1), 159);
  EXPECT_TRUE(sim().IsOpen(kUsb));
}

TEST_F(StandinTest, BaudRatePerPort) {
  unsigned baud = 0;
  // The port has not been opened here: the baud rate calls work on a closed port, unlike find or
  // the reads.
  EXPECT_EQ(t().SDT_GetCOMBaud(kUsb, &baud), 144);
  EXPECT_EQ(baud, 115200u);
  EXPECT_EQ(t().SDT_SetCOMBaud(kUsb, 115200, 9600), 144);
  EXPECT_EQ(sim().BaudOf(kUsb), 9600u);
  baud = 0;
  EXPECT_EQ(t().SDT_GetCOMBaud(kUsb, &baud), 144);
  EXPECT_EQ(baud, 9600u);
  // 12345 is not an accepted rate: the call gives 33 and the port keeps 9600.
  EXPECT_EQ(t().SDT_SetCOMBaud(kUsb, 9600, 12345), 33);
  EXPECT_EQ(sim().BaudOf(kUsb), 9600u);

  sim().SetUnopenable(2, true);
  baud = 0;
  // On an unopenable port reading the rate gives 5 but setting it gives 1, and neither changes the
  // caller's variable or the stored rate.
  EXPECT_EQ(t().SDT_GetCOMBaud(2, &baud), 5);
  EXPECT_EQ(baud, 0u);
  EXPECT_EQ(t().SDT_SetCOMBaud(2, 115200, 9600), 1);
  EXPECT_EQ(t().SDT_GetCOMBaud(6, &baud), 2);  // nothing answers
  EXPECT_EQ(sim().BaudOf(2), 115200u);
}

TEST_F(StandinTest, EntriesTheModuleNeverCallsFail) {
  unsigned char buffer[4096] = {};
  unsigned length = 0;
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  // Drops the SDT_OpenPort call, so that the expected journal starts with the first unsupported
  // entry.
  sim().ClearJournal();
  EXPECT_EQ(t().SDT_GetSAMStatus(kUsb, 0), entries::kNotSupported);
  EXPECT_EQ(t().SDT_SetMaxRFByte(kUsb, 80, 0), entries::kNotSupported);
  EXPECT_EQ(t().SDT_GetSAMID(kUsb, buffer, 0), entries::kNotSupported);
  EXPECT_EQ(t().SDT_ReadMngInfo(kUsb, buffer, 0), entries::kNotSupported);
  EXPECT_EQ(t().SDT_ReadIINSNDN(kUsb, buffer, 0), entries::kNotSupported);
  EXPECT_EQ(t().SDT_ReadIINSNDNToASCII(kUsb, buffer, 0), entries::kNotSupported);
  // The flag is 1 only here, which shows that the journal records the value passed and not a fixed
  // 0.
  EXPECT_EQ(t().SDT_ReadFPMsg(kUsb, buffer, &length, 1), entries::kNotSupported);
  std::vector<Call> expected = {
      {"SDT_GetSAMStatus", kUsb, {0}}, {"SDT_SetMaxRFByte", kUsb, {80, 0}},
      {"SDT_GetSAMID", kUsb, {0}},     {"SDT_ReadMngInfo", kUsb, {0}},
      {"SDT_ReadIINSNDN", kUsb, {0}},  {"SDT_ReadIINSNDNToASCII", kUsb, {0}},
      {"SDT_ReadFPMsg", kUsb, {1}}};
  EXPECT_EQ(sim().Journal(), expected);
}

TEST_F(StandinTest, ScriptedResultsReplaceEveryEntry) {
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  unsigned baud = 0;
  struct Case {
    const char* entry;
    std::function<int()> call;
    int normal;
  } cases[] = {
      {"SDT_GetCOMBaud", [&] { return t().SDT_GetCOMBaud(kUsb, &baud); }, 144},
      {"SDT_SetCOMBaud", [&] { return t().SDT_SetCOMBaud(kUsb, 115200, 115200); }, 144},
      {"SDT_ResetSAM", [&] { return Reset(kUsb); }, 144},
      {"SDT_GetSAMIDToStr", [&] { return SamId(kUsb); }, 144},
      {"SDT_StartFindIDCard", [&] { return Find(kUsb); }, 159},
      {"SDT_SelectIDCard", [&] { return Select(kUsb); }, 144},
      {"SDT_ReadBaseMsg", [&] { return ReadBase(kUsb); }, 144},
      {"SDT_ReadNewAppMsg", [&] { return ReadAdditional(kUsb); }, 144},
      {"SDT_GetSAMStatus", [&] { return t().SDT_GetSAMStatus(kUsb, 0); }, 36},
  };
  // Every code of the module's table, and one it does not know.
  const int codes[] = {144, 145, 159, 1,  2,  3,  5,  16, 17, 33,  35,  36,
                       128, 129, 49,  50, 51, 64, 65, 71, 96, 102, 241, 4};
  for (const Case& c : cases) {
    for (int code : codes) {
      SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(code));
      // Scripted for two calls, so the third call below must be back to normal; this also leaves
      // nothing over for the next code.
      sim().ScriptResult(c.entry, code, 2);
      EXPECT_EQ(c.call(), code);
      EXPECT_EQ(c.call(), code);
      EXPECT_EQ(c.call(), c.normal);
    }
  }
  // A scripted result writes nothing.
  b_ = Buffers();
  // The code is success, yet the text and its length stay untouched: a scripted 144 gives the
  // caller a successful read of length 0.
  sim().ScriptResult("SDT_ReadBaseMsg", 144);
  EXPECT_EQ(ReadBase(kUsb), 144);
  EXPECT_EQ(b_.textLength, 0u);
  EXPECT_EQ(b_.text[0], 0);
}

TEST_F(StandinTest, ScriptedResultOnOnePortLeavesTheOthers) {
  sim().AttachReader(2, "second");
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  ASSERT_EQ(t().SDT_OpenPort(2), 144);
  // Code 96 for one call, on port 2 only. The call on the USB port must neither get it nor use it
  // up.
  sim().ScriptResult("SDT_ResetSAM", 96, 1, 2);
  EXPECT_EQ(Reset(kUsb), 144);
  EXPECT_EQ(Reset(2), 96);
  EXPECT_EQ(Reset(2), 144);
  // Open can be made to fail, and then the port stays closed.
  sim().ScriptResult("SDT_OpenPort", 1);
  EXPECT_EQ(t().SDT_OpenPort(1005), 1);
  EXPECT_FALSE(sim().IsOpen(1005));
}

TEST_F(StandinTest, ScriptedLengthsNeverWritePastTheBuffers) {
  // Buffers of exactly the module's sizes inside guard bytes.
  const unsigned char kGuard = 0xA5;
  std::vector<unsigned char> text(512 + 64, kGuard), photo(4024 + 64, kGuard),
      additional(1024 + 64, kGuard);
  unsigned textLength = 0, photoLength = 0, additionalLength = 0;
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  sim().ScriptLength("SDT_ReadBaseMsg", 0, 100000);
  // 4025 is one more than the photo buffer holds, the smallest length that is too long, and it is
  // scripted for two reads.
  sim().ScriptLength("SDT_ReadBaseMsg", 1, 4025, 2);
  sim().ScriptLength("SDT_ReadNewAppMsg", 0, 5000);
  // Called directly rather than through ReadBase(), since the buffers in b_ have no guard bytes
  // around them.
  ASSERT_EQ(t().SDT_ReadBaseMsg(kUsb, text.data(), &textLength, photo.data(), &photoLength, 0),
            144);
  EXPECT_EQ(textLength, 100000u);
  EXPECT_EQ(photoLength, 4025u);
  ASSERT_EQ(t().SDT_ReadNewAppMsg(kUsb, additional.data(), &additionalLength, 0), 144);
  EXPECT_EQ(additionalLength, 5000u);
  for (std::size_t i = 512; i < text.size(); ++i) ASSERT_EQ(text[i], kGuard) << i;
  for (std::size_t i = 4024; i < photo.size(); ++i) ASSERT_EQ(photo[i], kGuard) << i;
  for (std::size_t i = 1024; i < additional.size(); ++i) ASSERT_EQ(additional[i], kGuard) << i;
  // The second photo length is still scripted; the text length is back to normal.
  ASSERT_EQ(ReadBase(kUsb), 144);
  EXPECT_EQ(b_.textLength, 256u);
  EXPECT_EQ(b_.photoLength, 4025u);
  ASSERT_EQ(ReadBase(kUsb), 144);
  EXPECT_EQ(b_.photoLength, 1024u);
}

TEST_F(StandinTest, ScriptedActionRunsInsideTheCall) {
  ASSERT_EQ(t().SDT_OpenPort(kUsb), 144);
  sim().ScriptAction("SDT_ReadBaseMsg", [&] { sim().RemoveCard(kUsb); });
  EXPECT_EQ(Find(kUsb), 159);
  EXPECT_EQ(Select(kUsb), 144);
  // The card is there for find and select and goes inside this call before it looks for one, so
  // the read gives 128.
  EXPECT_EQ(ReadBase(kUsb), 128);
  EXPECT_FALSE(sim().CardOf(kUsb, nullptr));
  EXPECT_EQ(Find(kUsb), 128);
}

TEST_F(StandinTest, ActionScriptingItsOwnEntryScriptsTheNextCall) {
  // The first call has already settled that nothing is scripted when the action runs, so it gives
  // 144. The second takes the 2, and the third is normal again.
  sim().ScriptAction("SDT_GetSAMIDToStr", [&] { sim().ScriptResult("SDT_GetSAMIDToStr", 2); });
  EXPECT_EQ(SamId(kUsb, 1), 144);
  EXPECT_EQ(SamId(kUsb, 1), 2);
  EXPECT_EQ(SamId(kUsb, 1), 144);
  // A scripted result and an action on the same call: both happen.
  sim().ScriptResult("SDT_ReadBaseMsg", 65);
  sim().ScriptAction("SDT_ReadBaseMsg", [&] { sim().RemoveCard(kUsb); });
  // The scripted 65 does not stop the action: the card is gone after the call.
  EXPECT_EQ(ReadBase(kUsb, 1), 65);
  EXPECT_FALSE(sim().CardOf(kUsb, nullptr));
}

TEST_F(StandinTest, JournalRecordsEveryCallInOrder) {
  sim().AttachReader(3, "x");
  // The open fails, so port 3 stays closed and the first reset fails too; calls that fail are
  // journaled like the others.
  sim().ScriptResult("SDT_OpenPort", 1, 1, 3);
  unsigned baud = 0;
  EXPECT_EQ(t().SDT_OpenPort(3), 1);
  Reset(3, 0);
  Reset(3, 1);
  t().SDT_ClosePort(3);
  t().SDT_GetCOMBaud(3, &baud);
  // baud was filled by the call before, so the journal shows 115200 as the current rate.
  t().SDT_SetCOMBaud(3, baud, 57600);
  Find(1001, 1);
  ReadBase(1001, 1);
  std::vector<Call> expected = {
      {"SDT_OpenPort", 3, {}},
      {"SDT_ResetSAM", 3, {0}},
      {"SDT_ResetSAM", 3, {1}},
      {"SDT_ClosePort", 3, {}},
      {"SDT_GetCOMBaud", 3, {}},
      {"SDT_SetCOMBaud", 3, {115200, 57600}},
      {"SDT_StartFindIDCard", 1001, {1}},
      {"SDT_ReadBaseMsg", 1001, {1}},
  };
  EXPECT_EQ(sim().Journal(), expected);
  sim().ClearJournal();
  EXPECT_TRUE(sim().Journal().empty());
}

TEST_F(StandinTest, LatencyDelaysEveryCall) {
  sim().SetLatency(std::chrono::milliseconds(40));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(t().SDT_OpenPort(kUsb), 144);
  EXPECT_EQ(Find(kUsb), 159);
  // Two calls at 40 ms each take at least 80 ms. There is no upper limit, so a slow machine does
  // not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}

TEST_F(StandinTest, ClearLeavesNoReaderAnywhere) {
  sim().Clear();
  EXPECT_FALSE(sim().HasReader(kUsb));
  // Without a reader the port still opens; only the call after it shows, with 2, that nothing
  // answers.
  EXPECT_EQ(t().SDT_OpenPort(kUsb), 144);
  EXPECT_EQ(SamId(kUsb), 2);
  sim().Reset();
  EXPECT_TRUE(sim().HasReader(kUsb));
  EXPECT_FALSE(sim().IsOpen(kUsb));
  EXPECT_TRUE(sim().Journal().empty());
}

}  // namespace
}  // namespace sdtsim
