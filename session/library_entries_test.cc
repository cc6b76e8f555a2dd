// Which entries a vendor library lacks under their plain names, and which decorated names
// stand in their place.
#include "session/library_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/texts.h"

namespace cardlink {
namespace {

// Each row judges one export against one entry. The false rows mark the limits: the plain name is
// not decorated, the @ must be followed by digits and nothing else, and a longer entry that begins
// with the wanted name does not count. In a GCC name the number is the identifier's length, 12 for
// SDT_OpenPort. The 22 of SDT_ReadIINSNDNToASCII therefore rules out SDT_ReadIINSNDN, which has 15
// characters.
TEST(LibraryEntriesTest, DecoratedNames) {
  const struct {
    const char* exported;
    const char* entry;
    bool decorated;
  } cases[] = {
      {"_SDT_OpenPort@4", "SDT_OpenPort", true},  // __stdcall, Windows compilers
      {"SDT_OpenPort@4", "SDT_OpenPort", true},   // __stdcall, MinGW without --kill-at
      {"@SDT_OpenPort@4", "SDT_OpenPort", true},  // __fastcall
      {"_SDT_OpenPort", "SDT_OpenPort", true},    // a C name with its underscore
      {"?SDT_OpenPort@@YGHH@Z", "SDT_OpenPort", true},
      {"_Z12SDT_OpenPorti", "SDT_OpenPort", true},  // GCC's C++ name
      {"SDT_OpenPort", "SDT_OpenPort", false},      // the plain name itself
      {"SDT_OpenPort@", "SDT_OpenPort", false},
      {"SDT_OpenPort@4x", "SDT_OpenPort", false},
      {"SDT_OpenPortEx", "SDT_OpenPort", false},  // another entry
      {"SDT_ReadIINSNDNToASCII@12", "SDT_ReadIINSNDN", false},
      {"_Z22SDT_ReadIINSNDNToASCIIiPhi", "SDT_ReadIINSNDN", false},
      {"_GetBmp@8", "GetBmp", true},
      {"Unrelated", "GetBmp", false},
  };
  for (const auto& c : cases) {
    // All rows share one expectation, so the trace is what tells which pair failed.
    SCOPED_TRACE(std::string(c.exported) + " for " + c.entry);
    EXPECT_EQ(IsDecoratedName(c.exported, c.entry), c.decorated);
  }
}

TEST(LibraryEntriesTest, MissingEntriesAndWhatStandsInTheirPlace) {
  // The expected problems are the English sentences, so this catalogue must be loaded before
  // EntryProblem is called.
  LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  const std::vector<std::string> entries = VendorEntries("sdtapi.dll");
  // An ASSERT, because the table below writes to exports[2] and its texts say 17; with a shorter
  // list the test must stop here.
  ASSERT_EQ(entries.size(), 17u);
  EXPECT_EQ(VendorEntries("WltRS.dll"), std::vector<std::string>{"GetBmp"});

  const struct {
    const char* what;
    std::vector<std::string> exports;
    std::vector<std::string> entries;
    std::vector<std::string> missing;
    std::string problem;
  } cases[] = {
      {"none of them",
       {"Unrelated"},
       entries,
       entries,
       "it loads, but exports none of its 17 entries under the names the reader looks up"},
      {"one decorated",
       [&] {
         std::vector<std::string> exports = entries;
         // Overwriting the third entry removes its plain name and leaves the other 16, hence
         // "lacks 1 of its 17".
         exports[2] = "_SDT_OpenPort@4";
         return exports;
       }(),
       entries,
       {"SDT_OpenPort"},
       "it loads, but lacks 1 of its 17 entries under the names the reader looks up "
       "(SDT_OpenPort); it exports decorated names instead (_SDT_OpenPort@4): the library "
       "must export the plain names, as the vendor's library does"},
      {"all decorated",
       {"_Z14SDT_GetCOMBaudiPj", "_Z12SDT_OpenPorti", "_Z13SDT_ClosePorti", "_Z12SDT_ResetSAMii"},
       {"SDT_GetCOMBaud", "SDT_OpenPort", "SDT_ClosePort", "SDT_ResetSAM"},
       {"SDT_GetCOMBaud", "SDT_OpenPort", "SDT_ClosePort", "SDT_ResetSAM"},
       "it loads, but exports none of its 4 entries under the names the reader looks up; it "
       "exports decorated names instead (_Z14SDT_GetCOMBaudiPj, _Z12SDT_OpenPorti, "
       "_Z13SDT_ClosePorti and 1 more): the library must export the plain names, as the "
       "vendor's library does"},
      {"a decoder without GetBmp",
       {"Unrelated"},
       {"GetBmp"},
       {"GetBmp"},
       "it loads, but does not export GetBmp under that name, which the reader looks up"},
      {"all there", entries, entries, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EntryCheck check = CheckEntries(c.exports, c.entries);
    // The decorated names are checked only through the problem text, which spells out three of
    // them and counts the rest: four give "and 1 more".
    EXPECT_EQ(check.missing, c.missing);
    EXPECT_EQ(EntryProblem(check, c.entries.size()), c.problem);
  }
}

}  // namespace
}  // namespace cardlink
