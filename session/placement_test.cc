// A watch reports each placement once: a card that stays is not read anew, the same card
// after a poll without a card is, and so is another card.
#include "session/placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace cardlink {
namespace {

PollFacts Card(const std::string& identity) { return {PollFacts::Found::kCard, identity}; }
// The identity stays empty here and in kReadError, since the watch looks at it only for kCard.
const PollFacts kNoCard{PollFacts::Found::kNoCard, ""};
const PollFacts kReadError{PollFacts::Found::kUnknown, ""};

// Each row feeds a sequence of polls to one watch and lists the verdict expected for each. In the
// read error row, A is remembered across the error, so the third poll gives false; with kNoCard in
// its place it would give true.
TEST(PlacementTest, EachPlacementOnce) {
  const struct {
    const char* what;
    std::vector<PollFacts> polls;
    std::vector<bool> reported;
  } cases[] = {
      {"a card that stays", {Card("A"), Card("A"), Card("A")}, {true, false, false}},
      {"taken off and placed again",
       {Card("A"), kNoCard, kNoCard, Card("A")},
       {true, false, false, true}},
      {"swapped between two polls", {Card("A"), Card("B"), Card("B")}, {true, true, false}},
      {"a read error in between forgets nothing",
       {Card("A"), kReadError, Card("A")},
       {true, false, false}},
      {"a read error before the first card", {kReadError, Card("A")}, {false, true}},
      {"no card at all", {kNoCard, kNoCard}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh watch for each row, so that no card carries over from the row before.
    PlacementWatch watch;
    std::vector<bool> reported;
    // The order of calls matters, as each verdict depends on the polls before it.
    for (const PollFacts& poll : c.polls) reported.push_back(watch.IsNewPlacement(poll));
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(PlacementTest, WhatTellsCardsApart) {
  ReadOutcome card;
  card.kind = ReadKind::kCard;
  // Thirteen entries make indexes 4 and 12, which PollFactsOf reads, valid.
  card.fields.assign(13, "");
  card.fields[4] = "110105199003071239";
  // The variants are copies that differ from `card` in one field, so a differing identity can come
  // only from that field.
  ReadOutcome withSerial = card;
  withSerial.fields[12] = "0102030405060708";
  ReadOutcome otherHolder = card;
  otherHolder.fields[4] = "110102195209180310";
  ReadOutcome ic;
  ic.kind = ReadKind::kIcCard;
  ic.icNumber = "0000000042";
  ReadOutcome none;
  // "no-card" is the one reason that counts as an empty reader; the "read-failed" below leaves the
  // poll kUnknown.
  none.reason = "no-card";
  ReadOutcome failed;
  failed.reason = "read-failed";

  EXPECT_EQ(PollFactsOf(card).found, PollFacts::Found::kCard);
  // Building the identity twice gives the same string, without which a card that stays would be
  // reported at every poll.
  EXPECT_EQ(PollFactsOf(card).identity, PollFactsOf(card).identity);
  EXPECT_NE(PollFactsOf(card).identity, PollFactsOf(withSerial).identity);
  EXPECT_NE(PollFactsOf(card).identity, PollFactsOf(otherHolder).identity);
  // The same holder with another photo (the filed bitmap's content) is another card.
  testsupport::ScratchDir dir;
  ReadOutcome photoA = card, photoAAgain = card, photoB = card;
  // The first two photos have different names but the same bytes, so equal identities show that
  // the content counts and not the path. The third differs in content.
  photoA.headFile = dir.Write("a.bmp", "BM one");
  photoAAgain.headFile = dir.Write("a2.bmp", "BM one");
  photoB.headFile = dir.Write("b.bmp", "BM two");
  EXPECT_EQ(PollFactsOf(photoA).identity, PollFactsOf(photoAAgain).identity);
  EXPECT_NE(PollFactsOf(photoA).identity, PollFactsOf(photoB).identity);
  EXPECT_EQ(PollFactsOf(ic).found, PollFacts::Found::kCard);
  // The "ic " and "card " prefixes keep the two kinds apart, whatever their numbers are.
  EXPECT_NE(PollFactsOf(ic).identity, PollFactsOf(card).identity);
  EXPECT_EQ(PollFactsOf(none).found, PollFacts::Found::kNoCard);
  EXPECT_EQ(PollFactsOf(failed).found, PollFacts::Found::kUnknown);
}

}  // namespace
}  // namespace cardlink
