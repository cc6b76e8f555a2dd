// The card watch's rules.
#include "session/card_watch.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/slashes.h"

namespace cardlink {
namespace {

// The FNV-1a digest of the file at `path`, in hex; empty when it cannot be read.
std::string FileDigest(const std::string& path) {
  // Binary mode, so that Windows does not translate line ends or stop at a 0x1A byte inside an
  // image.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::uint64_t digest = 14695981039346656037ull;
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) {
    // The cast matters: a negative char would be sign-extended and change the upper bits too. The
    // product wraps modulo 2^64, which the digest relies on.
    digest = (digest ^ static_cast<unsigned char>(*at)) * 1099511628211ull;
  }
  // Sixteen hex digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

// Adds `value` to `identity` with its length, so that no two lists of values make one text.
void Append(std::string* identity, const std::string& value) {
  *identity += std::to_string(value.size()) + ":" + value + ";";
}

}  // namespace

// The switch has no default, so a compiler can warn when a new event lacks a name; kNone and
// values outside the enum reach the last return.
const char* WatchEventName(WatchEvent event) {
  switch (event) {
    case WatchEvent::kNewCard:
      return "new-card";
    case WatchEvent::kSameCard:
      return "same-card";
    case WatchEvent::kNoCard:
      return "no-card";
    case WatchEvent::kRemoved:
      return "removed";
    case WatchEvent::kRefused:
      return "refused";
    case WatchEvent::kReaderLost:
      return "reader-lost";
    case WatchEvent::kReaderBack:
      return "reader-back";
    case WatchEvent::kNone:
      break;
  }
  return "none";
}

// A lost reader comes first, since neither a probe nor a read can work until it is initialized.
// Otherwise a probe is used unless Take asked for a read or the reader cannot probe.
WatchStep CardWatch::NextStep() const {
  if (lost_) return WatchStep::kInitialize;
  return readNext_ || !canProbe_ ? WatchStep::kRead : WatchStep::kProbe;
}

// Forgets the card but leaves lost_ to the caller. The state becomes kUnknown and not kNothing, so
// that an empty reader is reported once as no-card. refusedFor_ may stay, as it is read only while
// known_ is kRefused.
void CardWatch::Restart() {
  known_ = Known::kUnknown;
  card_.clear();
  chip_.clear();
  probedChip_.clear();
  placement_ = 0;
  readNext_ = !canProbe_;
  pollDone_ = true;
  failedOnce_ = false;
}

// Stamps the placement as it is at the call, so NewPlacement must run before it and any reset to 0
// after it.
WatchVerdict CardWatch::Verdict(WatchEvent event, Reason reason) const {
  WatchVerdict verdict;
  verdict.event = event;
  verdict.reason = reason;
  verdict.placement = placement_;
  return verdict;
}

// Takes the result of the step NextStep asked for. When pollDone_ ends up false, the event is
// kNone and the same poll goes on with a read; the verdict of that read is the one that counts.
WatchVerdict CardWatch::Take(const WatchFacts& facts) {
  WatchVerdict verdict = Verdict(WatchEvent::kNone);
  pollDone_ = true;
  readNext_ = !canProbe_;
  // Taken before Restart below can wipe known_.
  const bool somethingThere = known_ == Known::kCard || known_ == Known::kRefused;
  switch (facts.poll) {
    case WatchFacts::Poll::kReaderLost:
      if (lost_) break;
      lost_ = true;
      // Built before Restart, so it still carries the placement of the card that was lying there.
      verdict = Verdict(WatchEvent::kReaderLost, facts.reason);
      verdict.cardGone = somethingThere;
      Restart();
      break;
    case WatchFacts::Poll::kReaderBack:
      if (!lost_) break;
      lost_ = false;
      Restart();
      verdict = Verdict(WatchEvent::kReaderBack);
      break;
    case WatchFacts::Poll::kProbeCard:
      // Kept for the read that may follow, which stores it as chip_ once it knows what the card
      // is.
      probedChip_ = facts.chip;
      // The same chip as at the last read spares a new read, for a refused card as well. An empty
      // chip proves nothing and falls through to a read.
      if (somethingThere && !facts.chip.empty() && facts.chip == chip_) {
        verdict = Verdict(WatchEvent::kSameCard);
        break;
      }
      // Another chip, or one that cannot be told apart: only a read says which card it is.
      readNext_ = true;
      pollDone_ = false;
      return verdict;
    case WatchFacts::Poll::kProbeNoCard:
      if (somethingThere) {
        // Gone, or lifted as the probe looked: a read is sure.
        readNext_ = true;
        pollDone_ = false;
        return verdict;
      }
      verdict = Gone();
      break;
    case WatchFacts::Poll::kProbeFailed:
      readNext_ = true;
      pollDone_ = false;
      return verdict;
    case WatchFacts::Poll::kRead:
      verdict = TakeRead(facts);
      break;
  }
  // A retry within the poll still needs the probed chip; once the poll is done it must go, or a
  // later read without a probe would file a new card under an old chip.
  if (pollDone_) probedChip_.clear();
  return verdict;
}

WatchVerdict CardWatch::TakeRead(const WatchFacts& facts) {
  if (!facts.card.empty()) {
    failedOnce_ = false;
    // Empty when no probe came before this read; the next probe that finds a card then leads to a
    // read again.
    chip_ = probedChip_;
    if (known_ == Known::kCard && facts.card == card_) return Verdict(WatchEvent::kSameCard);
    known_ = Known::kCard;
    card_ = facts.card;
    NewPlacement();
    return Verdict(WatchEvent::kNewCard);
  }
  switch (facts.reason) {
    case Reason::kNoCard:
      failedOnce_ = false;
      return Gone();
    case Reason::kCardTypeUnsupported:
      failedOnce_ = false;
      // Refused at once: a second read would not change the card's type.
      return Refused(facts.reason);
    default:
      break;
  }
  // A card lies there but this read failed: tried once more at once before it is refused. A
  // card moved as it was read reads well the second time, or is found gone.
  if (!failedOnce_) {
    failedOnce_ = true;
    readNext_ = true;
    pollDone_ = false;
    return Verdict(WatchEvent::kNone);
  }
  // Cleared so that the next poll has its own second try.
  failedOnce_ = false;
  return Refused(facts.reason);
}

WatchVerdict CardWatch::Refused(Reason reason) {
  chip_ = probedChip_;
  if (known_ == Known::kRefused && refusedFor_ == reason) return Verdict(WatchEvent::kSameCard);
  // A new reason for a card already refused is reported again, but under the same placement, as
  // the card has not been seen to leave.
  if (known_ != Known::kRefused) NewPlacement();
  known_ = Known::kRefused;
  refusedFor_ = reason;
  card_.clear();
  return Verdict(WatchEvent::kRefused, reason);
}

WatchVerdict CardWatch::Gone() {
  const Known before = known_;
  // Stays kNone when the reader was already known to be empty, so a removal is told once and not
  // at each poll.
  WatchVerdict verdict = Verdict(WatchEvent::kNone);
  if (before == Known::kCard || before == Known::kRefused) {
    verdict = Verdict(WatchEvent::kRemoved);
  } else if (before == Known::kUnknown) {
    verdict = Verdict(WatchEvent::kNoCard);
  }
  known_ = Known::kNothing;
  card_.clear();
  chip_.clear();
  // Reset only after the verdict was built, so that kRemoved names the placement that ended.
  placement_ = 0;
  return verdict;
}

WatchFacts WatchFactsOf(const CardProbe& probe) {
  WatchFacts facts;
  if (probe.result == 0) {
    facts.poll = WatchFacts::Poll::kProbeNoCard;
    return facts;
  }
  if (probe.result != 1) {
    facts.poll = WatchFacts::Poll::kProbeFailed;
    return facts;
  }
  facts.poll = WatchFacts::Poll::kProbeCard;
  bool anything = false;
  char hex[3];
  for (unsigned char byte : probe.chip) {
    anything = anything || byte != 0;
    std::snprintf(hex, sizeof hex, "%02x", byte);
    facts.chip += hex;
  }
  // A chip number of zeros alone tells no card from another; left empty, it makes Take ask for a
  // read.
  if (!anything) facts.chip.clear();
  return facts;
}

WatchFacts WatchFactsOf(const ReadOutcome& outcome) {
  WatchFacts facts;
  facts.poll = WatchFacts::Poll::kRead;
  facts.reason = outcome.code;
  const bool cardRead = outcome.kind == ReadKind::kCard ||
                        outcome.kind == ReadKind::kSerialMissing ||
                        outcome.kind == ReadKind::kIcCard;
  // The card stays empty here, and TakeRead then decides by the reason.
  if (!cardRead) return facts;
  std::string identity = outcome.kind == ReadKind::kIcCard ? "ic;" : "card;";
  // The lengths keep the parts apart: "ab" and "c" give "2:ab;1:c;", while "a" and "bc" give
  // "1:a;2:bc;".
  Append(&identity, outcome.icNumber);
  Append(&identity, outcome.cardType);
  for (const std::string& field : outcome.fields) Append(&identity, field);
  for (const auto& field : outcome.card) {
    Append(&identity, field.first);
    Append(&identity, field.second);
  }
  // The photo as filed: img\P<number>.bmp under the working folder.
  const std::string photo = platform_paths::WithSlashes(outcome.headFile);
  // The digest stands for the photo's content, so two cards with equal texts but different photos
  // differ. Without a photo, or with one that cannot be read, an empty value keeps its place in
  // the list.
  Append(&identity, photo.empty() ? std::string() : FileDigest(photo));
  facts.card = identity;
  return facts;
}

}  // namespace cardlink
