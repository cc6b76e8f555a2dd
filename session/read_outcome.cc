// The rules of a read's outcome.
#include "session/read_outcome.h"

#include "session/exit_codes.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// Turns the facts of one read, or of the step at which a run stopped, into a verdict, and folds
// the reads of a run into one exit code. JudgeRead settles the stages before a read itself and
// hands a made call to JudgeCall, where the first matching fact wins and FailedWithNotice sorts
// the module's notices; JudgeRead then adds what became of the photo. ExplainByWorkingFolder works
// on a finished verdict and rewords it only where folderMayExplain is set. RunTally collects the
// kind and exit code of the reads shown, from which RunExitCode decides.
ReadVerdict Verdict(ReadKind kind, Reason reason, int exitCode, std::string lastError) {
  ReadVerdict verdict;
  verdict.kind = kind;
  verdict.code = reason;
  verdict.reason = ReasonName(reason);
  verdict.exitCode = exitCode;
  verdict.lastError = std::move(lastError);
  return verdict;
}

// Fixes the exit code at kExitFailed, so it suits only a readCard call that was made; the earlier
// stages in JudgeRead pass their own code to Verdict.
ReadVerdict Failed(Reason reason, std::string lastError) {
  return Verdict(ReadKind::kFailed, reason, kExitFailed, std::move(lastError));
}

// A read that read no card and showed a failure notice.
ReadVerdict FailedWithNotice(const ReadFacts& facts) {
  // The number picks the rule and the text only supplies the words, so a notice with an unknown
  // number still ends as read-failed with its own text.
  switch (facts.failureNumber) {
    case kNoticeSucceeded:
    case kNoticeCardFound:
      // A code the module did not expect at that step.
      return Failed(Reason::kReadFailed, Say(Text::kReasonUnexpectedResult, {facts.failureNotice}));
    case kNoticePhotoMessageNotSaved:
    case kNoticeWorkingFolderBusy: {
      ReadVerdict verdict = Failed(Reason::kWorkingFolder, facts.failureNotice);
      // Both steps concern the working folder, so ExplainByWorkingFolder may later append what it
      // saw there to this notice.
      verdict.folderMayExplain = true;
      verdict.folderStep = facts.failureNumber == kNoticeWorkingFolderBusy
                               ? FolderStep::kLock
                               : FolderStep::kPhotoMessage;
      return verdict;
    }
    case kNoticeForeign2023Refused:
    case kNoticeCardTypeRefused:
      return Failed(Reason::kCardTypeUnsupported, facts.failureNotice);
    // Unparsed card messages (1014) end here too, with the notice as the reason.
    default:
      return Failed(Reason::kReadFailed, facts.failureNotice);
  }
}

// The order of the tests is the rule. A good result outranks a stray IC card event, an unsupported
// type outranks that event too, and a record that was read outranks any notice, which then
// concerns the photo and is left to JudgeRead.
ReadVerdict JudgeCall(const ReadFacts& facts) {
  if (facts.result) return Verdict(ReadKind::kCard, Reason::kOk, kExitOk, "");
  if (!facts.typeSupported) {
    return Failed(
        Reason::kCardTypeUnsupported,
        Say(Text::kReasonTypeUnsupported, {facts.typeUnsupportedText, std::to_string(facts.type)}));
  }
  if (facts.recordRead) {
    // The card itself was read: only the required serial number can have failed it.
    return Verdict(ReadKind::kSerialMissing, Reason::kSerialMissing, kExitFailed,
                   facts.openinif == 0
                       ? Say(Text::kReasonSerialNotTried)
                       : Say(Text::kReasonSerialNoAnswer, {std::to_string(facts.port)}));
  }
  if (facts.icCardRead) {
    return Verdict(ReadKind::kIcCard, Reason::kIcCard, kExitIcCard,
                   Say(Text::kReasonIcInstead, {facts.icNumber}));
  }
  // Has to come before the cardParsed test: a busy working folder leaves both a notice and a
  // parsed card, and would otherwise be reported as a decoder failure.
  if (!facts.failureNotice.empty()) return FailedWithNotice(facts);
  // Parsed, then failed without a notice: only the photo decoder fails so.
  if (facts.cardParsed) {
    ReadVerdict verdict =
        Failed(Reason::kPhotoDecodeFailed,
               Say(Text::kReasonPhotoDecode) +
                   (facts.decoderProblem.empty() ? "" : " (" + facts.decoderProblem + ")"));
    verdict.reasonSaysCardRead = true;
    // A decoder that could not write its bitmap fails the same way.
    verdict.folderMayExplain = true;
    verdict.folderStep = FolderStep::kDecodedBitmap;
    return verdict;
  }
  return Failed(Reason::kNoCard, Say(Text::kReasonNoCard));
}

}  // namespace

const char* ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kOk:
      return "ok";
    case Reason::kPhotoNotFiled:
      return "photo-not-filed";
    case Reason::kSerialMissing:
      return "serial-missing";
    case Reason::kIcCard:
      return "ic-card";
    case Reason::kNoCard:
      return "no-card";
    case Reason::kCardTypeUnsupported:
      return "card-type-unsupported";
    case Reason::kReadFailed:
      return "read-failed";
    case Reason::kPhotoDecodeFailed:
      return "photo-decode-failed";
    case Reason::kWorkingFolder:
      return "working-folder";
    case Reason::kModuleNotLoaded:
      return "module-not-loaded";
    case Reason::kLibraryNotLoaded:
      return "library-not-loaded";
    case Reason::kReaderNotFound:
      return "reader-not-found";
    case Reason::kInterrupted:
      return "interrupted";
    case Reason::kUsageError:
      return "usage-error";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // about an enumerator without a name.
  return "read-failed";
}

const char* ReadKindName(ReadKind kind) {
  switch (kind) {
    case ReadKind::kCard:
      return "card";
    case ReadKind::kSerialMissing:
      return "serial-missing";
    case ReadKind::kIcCard:
      return "ic-card";
    case ReadKind::kFailed:
      break;
  }
  return "failed";
}

ReadVerdict JudgeRead(const ReadFacts& facts) {
  switch (facts.stage) {
    case ReadStage::kModuleNotLoaded:
      return Verdict(ReadKind::kFailed, Reason::kModuleNotLoaded, kExitInitFailed, "");
    case ReadStage::kNotInitialized:
      return Verdict(ReadKind::kFailed,
                     facts.libraryNotLoaded ? Reason::kLibraryNotLoaded : Reason::kReaderNotFound,
                     kExitInitFailed, "");
    // Follows the shell's convention of 128 plus the signal number: signal 15 gives 143.
    case ReadStage::kInterrupted:
      return Verdict(ReadKind::kFailed, Reason::kInterrupted, kExitSignalBase + facts.signal,
                     Say(Text::kReasonInterrupted));
    case ReadStage::kUsageError:
      return Verdict(ReadKind::kFailed, Reason::kUsageError, kExitUsage, "");
    case ReadStage::kCheckFailed:
      return Verdict(ReadKind::kFailed, Reason::kReaderNotFound, kExitFailed,
                     Say(Text::kReasonCheckNoAnswer));
    case ReadStage::kCheckAnswered:
      // An answer counts as a good read, unless a library that reads need cannot serve them.
      if (facts.libraryNotLoaded) {
        return Verdict(ReadKind::kFailed, Reason::kLibraryNotLoaded, kExitFailed, "");
      }
      return Verdict(ReadKind::kCard, Reason::kOk, kExitOk, "");
    case ReadStage::kRead:
      break;
  }
  ReadVerdict verdict = JudgeCall(facts);
  // The module names a photo only when the read filed one; a name without a card read is not
  // this read's.
  verdict.headFileIsThisRead = facts.recordRead && !facts.headFileName.empty();
  // Applies to a card with a missing serial number as well, since its record was read and its
  // photo may be unfiled.
  if (facts.recordRead && !verdict.headFileIsThisRead) {
    // The reason is the failure notice the module showed for the unfiled photo.
    verdict.photoError =
        !facts.failureNotice.empty() ? facts.failureNotice : Say(Text::kReasonNoPhotoFiled);
    verdict.folderMayExplain = true;
    verdict.folderStep = FolderStep::kFiling;
    // Only an otherwise good read is lowered, from exit code 0 to 4; a missing serial number keeps
    // its own reason and its exit code 1.
    if (verdict.kind == ReadKind::kCard) {
      verdict.code = Reason::kPhotoNotFiled;
      verdict.reason = ReasonName(verdict.code);
      verdict.exitCode = kExitPhotoNotFiled;
    }
  }
  return verdict;
}

// Changes the reasons in place, so it is meant to run once per verdict: a second call would append
// the same problem again.
void ExplainByWorkingFolder(const FolderProblem& problem, ReadVerdict* verdict) {
  if (!verdict->folderMayExplain || problem.path.empty()) return;
  verdict->workingFolder = problem;
  const std::string said = DescribeProblem(problem);
  switch (verdict->folderStep) {
    case FolderStep::kDecodedBitmap:
      // Replaces the whole reason, including a decoder problem that JudgeCall put in brackets.
      verdict->lastError = Say(Text::kFolderDecoderCannotWrite, {said});
      break;
    case FolderStep::kFiling:
      // The folder's problem is the reason itself when the module gave none of its own.
      verdict->photoError = verdict->photoError == Say(Text::kReasonNoPhotoFiled)
                                ? said
                                : Say(Text::kFolderBecause, {verdict->photoError, said});
      break;
    case FolderStep::kLock:
    case FolderStep::kPhotoMessage:
      verdict->lastError = Say(Text::kFolderBecause, {verdict->lastError, said});
      break;
  }
}

void RunTally::Shown(ReadKind kind, int exitCode, bool photoNotFiled) {
  if (kind == ReadKind::kCard) {
    ++cards;
    if (photoNotFiled) unfiled = true;
  }
  // The first code other than 0 stays until a 1 replaces it, and a 1 then stays: 5 then 4 keeps 5,
  // 4 then 1 gives 1, and 1 then 4 keeps 1.
  if (exitCode == kExitFailed || worstExit == kExitOk) worstExit = exitCode;
}

int RunExitCode(const RunTally& tally) {
  if (tally.watch && tally.cards > 0) return tally.unfiled ? kExitPhotoNotFiled : kExitOk;
  // No card was seen and no read went wrong, as when a watch showed nothing at all, so 0 would
  // wrongly report success.
  if (tally.watch && tally.worstExit == kExitOk) return kExitFailed;
  return tally.worstExit;
}

}  // namespace cardlink
