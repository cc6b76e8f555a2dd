// The card watch tells each placement once and every change of what lies on the reader: a
// probe that finds the chip read last is the same card without a read, another chip is read
// at once and judged by everything read, a failed read is tried once more, a lost reader is
// told once and its return again; every verdict carries its placement's number.
#include "session/card_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace cardlink {
namespace {

using Poll = WatchFacts::Poll;
using E = WatchEvent;
using S = WatchStep;

WatchFacts Probe(const std::string& chip) { return {Poll::kProbeCard, Reason::kOk, "", chip}; }
const WatchFacts kProbeEmpty{Poll::kProbeNoCard, Reason::kOk, "", ""};
const WatchFacts kProbeFailed{Poll::kProbeFailed, Reason::kOk, "", ""};
WatchFacts Read(const std::string& card) { return {Poll::kRead, Reason::kOk, card, ""}; }
WatchFacts ReadFailed(Reason reason) { return {Poll::kRead, reason, "", ""}; }
const WatchFacts kReadEmpty = ReadFailed(Reason::kNoCard);
const WatchFacts kLost{Poll::kReaderLost, Reason::kReaderNotFound, "", ""};
const WatchFacts kBack{Poll::kReaderBack, Reason::kOk, "", ""};

// One fact taken: the verdict expected, its placement, and the step after it (with "now"
// when it belongs to the same poll).
struct Step {
  WatchFacts facts;
  E event;
  unsigned long long placement;
  S next;
  bool now = false;
};

std::string Describe(const WatchVerdict& v, S next, bool now) {
  static const char* kSteps[] = {"probe", "read", "initialize"};
  return std::string(WatchEventName(v.event)) + " #" + std::to_string(v.placement) + " " +
         ReasonName(v.reason) + (v.cardGone ? " gone" : "") + " -> " +
         kSteps[static_cast<int>(next)] + (now ? " now" : "");
}

TEST(CardWatchTest, Table) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"an empty reader: told once, probed after",
       {{kProbeEmpty, E::kNoCard, 0, S::kProbe}, {kProbeEmpty, E::kNone, 0, S::kProbe}}},
      {"a card placed: the probe asks for a read in the same poll; then probes only",
       {{kProbeEmpty, E::kNoCard, 0, S::kProbe},
        {Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {Probe("c1"), E::kSameCard, 1, S::kProbe},
        {Probe("c1"), E::kSameCard, 1, S::kProbe}}},
      {"swapped between two polls: another chip is read at once, a new placement",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {Probe("c2"), E::kNone, 1, S::kRead, true},
        {Read("B"), E::kNewCard, 2, S::kProbe},
        {Probe("c2"), E::kSameCard, 2, S::kProbe}}},
      {"another chip that reads the same: the same card, its chip learnt",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {Probe("c9"), E::kNone, 1, S::kRead, true},
        {Read("A"), E::kSameCard, 1, S::kProbe},
        {Probe("c9"), E::kSameCard, 1, S::kProbe}}},
      {"a chip that tells nothing (no select information): every poll reads",
       {{Probe(""), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {Probe(""), E::kNone, 1, S::kRead, true},
        {Read("A"), E::kSameCard, 1, S::kProbe},
        {Probe(""), E::kNone, 1, S::kRead, true},
        {Read("B"), E::kNewCard, 2, S::kProbe}}},
      {"taken off: the empty probe is made sure by a read; placed again: a new placement",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {kProbeEmpty, E::kNone, 1, S::kRead, true},
        {kReadEmpty, E::kRemoved, 1, S::kProbe},
        {kProbeEmpty, E::kNone, 0, S::kProbe},
        {Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 2, S::kProbe}}},
      {"lifted as the probe looked: the read finds it still there",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {kProbeEmpty, E::kNone, 1, S::kRead, true},
        {Read("A"), E::kSameCard, 1, S::kProbe}}},
      {"a failed read is tried again at once: it reads, or is refused the second time",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {ReadFailed(Reason::kReadFailed), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {Probe("c2"), E::kNone, 1, S::kRead, true},
        {ReadFailed(Reason::kPhotoDecodeFailed), E::kNone, 1, S::kRead, true},
        {ReadFailed(Reason::kPhotoDecodeFailed), E::kRefused, 2, S::kProbe},
        {Probe("c2"), E::kSameCard, 2, S::kProbe},
        {kProbeEmpty, E::kNone, 2, S::kRead, true},
        {kReadEmpty, E::kRemoved, 2, S::kProbe}}},
      {"a type that is not taken is refused at once, and once",
       {{Probe("c3"), E::kNone, 0, S::kRead, true},
        {ReadFailed(Reason::kCardTypeUnsupported), E::kRefused, 1, S::kProbe},
        {Probe("c3"), E::kSameCard, 1, S::kProbe},
        {Probe("c4"), E::kNone, 1, S::kRead, true},
        {ReadFailed(Reason::kCardTypeUnsupported), E::kSameCard, 1, S::kProbe},
        {Probe("c5"), E::kNone, 1, S::kRead, true},
        {Read("A"), E::kNewCard, 2, S::kProbe}}},
      {"a probe that fails reads instead",
       {{kProbeFailed, E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {kProbeFailed, E::kNone, 1, S::kRead, true},
        {Read("A"), E::kSameCard, 1, S::kProbe}}},
      {"the reader lost with a card: told once, the card gone with it; back: a fresh look",
       {{Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 1, S::kProbe},
        {kLost, E::kReaderLost, 1, S::kInitialize},
        {kLost, E::kNone, 0, S::kInitialize},
        {kBack, E::kReaderBack, 0, S::kProbe},
        {Probe("c1"), E::kNone, 0, S::kRead, true},
        {Read("A"), E::kNewCard, 2, S::kProbe}}},
      {"the reader lost on an empty reader, back on an empty one",
       {{kProbeEmpty, E::kNoCard, 0, S::kProbe},
        {kLost, E::kReaderLost, 0, S::kInitialize},
        {kBack, E::kReaderBack, 0, S::kProbe},
        {kProbeEmpty, E::kNoCard, 0, S::kProbe}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CardWatch watch(true);
    EXPECT_EQ(watch.NextStep(), S::kProbe);
    std::vector<std::string> seen, wanted;
    for (const Step& step : c.steps) {
      WatchVerdict verdict = watch.Take(step.facts);
      seen.push_back(Describe(verdict, watch.NextStep(), !watch.PollDone()));
      WatchVerdict expected;
      expected.event = step.event;
      expected.placement = step.placement;
      expected.reason = verdict.reason;
      expected.cardGone = verdict.cardGone;
      wanted.push_back(Describe(expected, step.next, step.now));
    }
    EXPECT_EQ(seen, wanted);
  }
}

// The reasons a refused card and a lost reader carry, and whether a card went with the reader.
TEST(CardWatchTest, ReasonsAndCardGone) {
  CardWatch watch(true);
  watch.Take(Probe("c1"));
  watch.Take(ReadFailed(Reason::kWorkingFolder));
  WatchVerdict refused = watch.Take(ReadFailed(Reason::kWorkingFolder));
  EXPECT_EQ(refused.event, E::kRefused);
  EXPECT_EQ(refused.reason, Reason::kWorkingFolder);
  // The same card refused for another reason is told again, as the same placement.
  watch.Take(Probe("c2"));
  WatchVerdict again = watch.Take(ReadFailed(Reason::kCardTypeUnsupported));
  EXPECT_EQ(again.event, E::kRefused);
  EXPECT_EQ(again.reason, Reason::kCardTypeUnsupported);
  EXPECT_EQ(again.placement, refused.placement);
  WatchVerdict lost = watch.Take(kLost);
  EXPECT_EQ(lost.event, E::kReaderLost);
  EXPECT_EQ(lost.reason, Reason::kReaderNotFound);
  EXPECT_TRUE(lost.cardGone);
  EXPECT_EQ(lost.placement, refused.placement);

  CardWatch empty(true);
  empty.Take(kProbeEmpty);
  EXPECT_FALSE(empty.Take(kLost).cardGone);
  // A reader back that was never lost tells nothing.
  CardWatch fresh(true);
  EXPECT_EQ(fresh.Take(kBack).event, E::kNone);
}

// A reader without the probe reads at every poll: the same card is never told twice.
TEST(CardWatchTest, WithoutProbe) {
  CardWatch watch(false);
  EXPECT_EQ(watch.NextStep(), S::kRead);
  EXPECT_EQ(watch.Take(Read("A")).event, E::kNewCard);
  EXPECT_EQ(watch.NextStep(), S::kRead);
  EXPECT_EQ(watch.Take(Read("A")).event, E::kSameCard);
  EXPECT_EQ(watch.Take(Read("B")).event, E::kNewCard);
  EXPECT_EQ(watch.Take(kReadEmpty).event, E::kRemoved);
  EXPECT_EQ(watch.Take(kReadEmpty).event, E::kNone);
  EXPECT_EQ(watch.NextStep(), S::kRead);
  // Restart forgets the card: the one lying there is told again, with the next number.
  watch.Take(Read("A"));
  watch.Restart();
  WatchVerdict told = watch.Take(Read("A"));
  EXPECT_EQ(told.event, E::kNewCard);
  EXPECT_EQ(told.placement, 4u);
}

// Any difference in what was read makes another card: every string of the record, the kind's
// fields, the photo, the IC number; the same read twice is the same card.
TEST(CardWatchTest, WhatTellsCardsApart) {
  testsupport::ScratchDir dir;
  ReadOutcome card;
  card.kind = ReadKind::kCard;
  card.code = Reason::kOk;
  card.fields.assign(13, "");
  card.fields[0] = "陈思远";
  card.fields[4] = "110105199003071239";
  card.cardType = "resident";
  card.headFile = dir.Write("a.bmp", "BM one");
  ReadOutcome copy = card;
  copy.headFile = dir.Write("a2.bmp", "BM one");
  ReadOutcome renamed = card;  // another name on the same number
  renamed.fields[0] = "陈思源";
  ReadOutcome serial = card;
  serial.fields[12] = "0102030405060708";
  ReadOutcome otherPhoto = card;
  otherPhoto.headFile = dir.Write("b.bmp", "BM two");
  ReadOutcome kindField = card;
  kindField.card = {{"issueCount", "02"}};
  ReadOutcome ic;
  ic.kind = ReadKind::kIcCard;
  ic.code = Reason::kIcCard;
  ic.icNumber = "42";
  ReadOutcome otherIc = ic;
  otherIc.icNumber = "43";
  // Values that run into one another must not make one text.
  ReadOutcome shifted = card;
  shifted.fields[0] = "陈思远1";
  shifted.fields[1] = "";
  ReadOutcome shifted2 = card;
  shifted2.fields[0] = "陈思远";
  shifted2.fields[1] = "1";

  EXPECT_EQ(WatchFactsOf(card).card, WatchFactsOf(copy).card);
  EXPECT_EQ(WatchFactsOf(card).reason, Reason::kOk);
  for (const ReadOutcome* other : {&renamed, &serial, &otherPhoto, &kindField, &ic, &shifted}) {
    EXPECT_NE(WatchFactsOf(card).card, WatchFactsOf(*other).card);
  }
  EXPECT_NE(WatchFactsOf(shifted).card, WatchFactsOf(shifted2).card);
  EXPECT_NE(WatchFactsOf(ic).card, WatchFactsOf(otherIc).card);
  EXPECT_FALSE(WatchFactsOf(ic).card.empty());

  ReadOutcome none;
  none.code = Reason::kNoCard;
  EXPECT_TRUE(WatchFactsOf(none).card.empty());
  EXPECT_EQ(WatchFactsOf(none).reason, Reason::kNoCard);
  EXPECT_EQ(WatchFactsOf(none).poll, Poll::kRead);
}

// A probe's facts: the chip in hex, and no chip for select information of zeros only.
TEST(CardWatchTest, ProbeFacts) {
  CardProbe card;
  card.result = 1;
  const unsigned char chip[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  std::copy(chip, chip + 8, card.chip);
  EXPECT_EQ(WatchFactsOf(card).poll, Poll::kProbeCard);
  EXPECT_EQ(WatchFactsOf(card).chip, "0123456789abcdef");
  CardProbe zeros;
  zeros.result = 1;
  EXPECT_EQ(WatchFactsOf(zeros).poll, Poll::kProbeCard);
  EXPECT_EQ(WatchFactsOf(zeros).chip, "");
  CardProbe none;
  none.result = 0;
  EXPECT_EQ(WatchFactsOf(none).poll, Poll::kProbeNoCard);
  EXPECT_EQ(WatchFactsOf(CardProbe()).poll, Poll::kProbeFailed);
}

}  // namespace
}  // namespace cardlink
