// The tool's commands: the host-side road from loading the module to terminating the reader.
#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/command_line.h"
#include "cli/sim_scenario.h"
#include "host/host_settings.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "serve/serve_command.h"
#include "serve/service_settings.h"
#include "session/card_checks.h"
#include "session/card_watch.h"
#include "session/config_report.h"
#include "session/field_labels.h"
#include "session/ignored_files.h"
#include "session/load_diagnosis.h"
#include "session/output.h"
#include "session/read_document.h"
#include "session/reader_session.h"
#include "session/signals.h"
#include "session/texts.h"
#include "session/watch_poll.h"
#include "vendor/sdtapi.h"

namespace cardlink {
namespace {

// "  LABEL           VALUE": the label padded to 15 columns; the line in `colour` (an SGR
// code such as "31", red) when one is given.
void PrintField(const std::string& label, const std::string& value, const char* colour = nullptr) {
  const std::string padded = PadToColumns(label, 15);
  if (colour != nullptr) {
    std::printf("\033[%sm  %s %s\033[0m\n", colour, padded.c_str(), value.c_str());
  } else {
    std::printf("  %s %s\n", padded.c_str(), value.c_str());
  }
}

// Whether stdout is a terminal that shows colours: not redirected, TERM names a terminal, and
// NO_COLOR (the common convention) is not set.
bool StdoutHasColours() {
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr && term != nullptr &&
         *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// Under a card's fields: the place its number names and the holder's age, then a line for
// each check that is not ok, by its verdict (a failure in red, a warning in yellow on a
// terminal with colours).
void PrintChecks(const CardChecks& checks) {
  if (!checks.place.name.empty()) {
    PrintField(Say(Text::kLabelRegion), Printable(checks.place.name));
  }
  if (checks.age >= 0) {
    PrintField(Say(Text::kLabelAge), Say(Text::kAgeYears, {std::to_string(checks.age)}));
  }
  const bool colours = StdoutHasColours();
  for (const CardCheck& check : checks.checks) {
    if (check.verdict == Verdict::kOk) continue;
    const bool failed = check.verdict == Verdict::kFailed;
    const bool warning = check.verdict == Verdict::kWarning;
    const Text label = failed    ? Text::kCheckFailed
                       : warning ? Text::kCheckWarning
                                 : Text::kCheckUnknown;
    const char* colour = !colours ? nullptr : failed ? "31" : warning ? "33" : nullptr;
    PrintField(Say(label), Printable(check.text), colour);
  }
}

std::string PortText(int port) {
  if (SdtIsUsbPort(port)) {
    return Say(Text::kPortUsb, {std::to_string(port), std::to_string(SdtUsbPortNumber(port))});
  }
  if (port > 0) return Say(Text::kPortCom, {std::to_string(port), std::to_string(port)});
  return std::to_string(port);
}

// The reader's line above a read or a check: its device directory and port, and whether it is
// the simulated reader.
void PrintReaderLine(const ToolOptions& options, int port, bool simulated) {
  const std::string line =
      Say(Text::kLineReaderOnPort, {Printable(options.deviceDir), PortText(port)});
  std::printf("%s\n", (simulated ? Say(Text::kLineSimulatedReader, {line}) : line).c_str());
}

// "simulated reader" and the stand-ins that make it.
std::string SimulatedText(const std::vector<std::string>& libraries) {
  return Say(libraries.size() == 1 ? Text::kSimulatedStandIn : Text::kSimulatedStandIns,
             {SayList(libraries)});
}

// The warning that the simulated reader's stand-ins stand where the vendor's libraries belong.
std::string SimulatedWarning(const std::vector<std::string>& libraries) {
  return Say(Text::kSimulatedWarning, {SimulatedText(libraries)});
}

// A run that stopped before a read: its reason in the document; returns its exit code.
int Stopped(const ReadFacts& facts, ReadRun* run) {
  const ReadVerdict verdict = JudgeRead(facts);
  run->reason = verdict.reason;
  if (run->lastError.empty()) run->lastError = verdict.lastError;
  return verdict.exitCode;
}

// The files of this run that exist but are not read, each with its reason: the device
// configuration, the shared hardware file, and the simulated reader's scenario and the card
// file it names.
std::vector<IgnoredFile> IgnoredFiles(const ToolOptions& options, const std::string& deviceFile) {
  std::vector<IgnoredFile> ignored = IgnoredConfigFiles(deviceFile);
  const std::string folder = ProgramFolder() + "/hardware/" + options.deviceDir;
  SimScenario scenario(folder + "/sim.ini");
  std::string reason = NotReadReason(scenario.path());
  if (!reason.empty()) {
    ignored.push_back(IgnoredFile{FileRole::kScenario, scenario.path(), reason});
  } else if (scenario.Load().ok()) {
    std::string card = scenario.Get("card", "file");
    if (!card.empty() && !std::filesystem::path(card).is_absolute()) card = folder + "/" + card;
    reason = NotReadReason(card);
    if (!reason.empty()) ignored.push_back(IgnoredFile{FileRole::kCardFile, card, reason});
  }
  return ignored;
}

// What the settings of this run do not do as they say, one warning each: the files not read,
// the values the module misreads, and (withDuration) a read that waits more than a minute.
std::vector<std::string> SettingsWarnings(const ToolOptions& options, const std::string& deviceFile,
                                          bool withDuration) {
  std::vector<std::string> warnings;
  for (const IgnoredFile& file : IgnoredFiles(options, deviceFile)) {
    warnings.push_back(file.Describe());
  }
  const std::vector<ConfigEntry> entries = ReadConfig(deviceFile);
  for (const ConfigEntry& entry : entries) {
    if (!entry.warning.empty()) warnings.push_back(entry.Describe());
  }
  const std::string duration = withDuration ? ReadDurationWarning(entries) : std::string();
  if (!duration.empty()) warnings.push_back(SayLabelled(deviceFile, duration));
  return warnings;
}

// Loads the module and initialises the reader; prints the failure and returns its exit code,
// or kExitOk.
int StartReader(const ToolOptions& options, ReaderSession* session, ReadRun* run) {
  ReadFacts facts;
  const Status loaded = session->Load();
  if (!loaded.ok()) {
    run->lastError = loaded.message();
    PrintError(loaded.message());
    facts.stage = ReadStage::kModuleNotLoaded;
    return Stopped(facts, run);
  }
  // Settings the module will misread explain a failure that follows: said first.
  for (const std::string& warning :
       SettingsWarnings(options, session->configFile(), options.command == "check")) {
    run->warnings.push_back(warning);
    PrintWarning(warning);
  }
  const Status initialized = session->Initialize();
  run->AddRecord(session->initialization(), true);
  run->simulated = session->simulated();
  if (!initialized.ok()) {
    // On stderr; the document says it with "simulated".
    if (session->simulated()) PrintWarning(SimulatedWarning(session->simulatedLibraries()));
    const std::string& reason = initialized.message();
    run->lastError = reason;
    const std::vector<RecordedMessage>& shown = session->initialization().messages;
    bool echoed = !options.json && !shown.empty() &&
                  (shown.back().text == reason || WithoutQuestion(shown.back().text) == reason);
    PrintError(echoed ? Say(Text::kErrorNotInitialisedSeeMessage, {options.deviceDir})
                      : Say(Text::kErrorNotInitialised, {options.deviceDir, reason}));
    // check has said before loading what it could see then; only what is new is said again.
    for (const std::string& problem : session->libraryProblems()) {
      const std::vector<std::string>& said = run->libraryProblems;
      if (std::find(said.begin(), said.end(), problem) == said.end()) PrintError(problem);
    }
    run->libraryProblems = session->libraryProblems();
    const ReadVerdict verdict = InitializationVerdict(initialized);
    run->reason = verdict.reason;
    return verdict.exitCode;
  }
  run->initialized = true;
  run->port = session->device()->port;
  return kExitOk;
}

// Options that cannot take effect with this configuration, said before the first read.
std::vector<std::string> ReadWarnings(const ToolOptions& options, const ReaderSession& session) {
  std::vector<std::string> warnings;
  if (!session.SupportsCardType(options.type)) {
    warnings.push_back(Say(Text::kWarnTypeUnsupported, {std::to_string(options.type)}));
  }
  int units = options.readSN % 10;
  int tens = options.readSN / 10;
  int openinif = sdt_config::ReadInt(sdt_config::kOpeninif, session.configFile());
  if ((units != 0 || tens != 0) && openinif == 0) {
    std::string what = units == 2   ? Say(Text::kWarnSerialNeverRead)
                       : units != 0 ? Say(Text::kWarnNoSerial)
                                    : Say(Text::kWarnNoIcNumber);
    warnings.push_back(Say(Text::kWarnReadSnNoOpenInside,
                           {std::to_string(options.readSN), session.configFile(), what}));
  }
  return warnings;
}

// The read's events; the card's number under the label that the card's kind gives it.
void PrintEvents(const ReadOutcome& outcome) {
  const CardLabels labels = CardLabelsOf(outcome.cardType);
  const size_t numberPlace = card_kinds::PlaceOf(card_kinds::ReadString::kNumber);
  const std::string numberLabel = labels.strings[numberPlace];
  const std::string& kindName = labels.kindName;
  for (const RecordedEvent& event : outcome.record.events) {
    if (event.event == 1003 && event.data.size() > numberPlace) {
      std::printf("%s\n", Say(Text::kLineEvent1003, {Printable(event.data[numberPlace])}).c_str());
    } else {
      std::printf("%s\n",
                  Say(Text::kLineEvent1002,
                      {std::to_string(event.event), std::to_string(event.data.size()), numberLabel,
                       event.data.size() > numberPlace ? Printable(event.data[numberPlace]) : "-",
                       kindName})
                      .c_str());
    }
  }
}

// The module's version, "NAME VERSION (Mmm dd yyyy)" with the day it was built, that day
// written as a date in the run's language; any other form as it is.
std::string ShownVersion(const std::string& version) {
  const size_t open = version.rfind(" (");
  if (open == std::string::npos || version.back() != ')') return version;
  const std::string built = version.substr(open + 2, version.size() - open - 3);
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char* month =
      built.size() == 11 ? std::strstr(kMonths, built.substr(0, 3).c_str()) : nullptr;
  if (month == nullptr || (month - kMonths) % 3 != 0) return version;
  const int number = static_cast<int>(month - kMonths) / 3 + 1;
  std::string day = built.substr(4, 2);
  if (day[0] == ' ') day[0] = '0';
  const std::string digits =
      built.substr(7, 4) + (number < 10 ? "0" : "") + std::to_string(number) + day;
  const std::string date = SayDate(digits);
  return date == digits ? version : Say(Text::kModuleBuilt, {version.substr(0, open), date});
}

// A string of the record as the operator reads it: a date as people write it, beside the
// card's own digits when they differ; the other strings as they are.
std::string ShownValue(size_t index, const std::string& value) {
  using card_kinds::ReadString;
  const auto string = static_cast<ReadString>(index);
  if (string != ReadString::kBirthDate && string != ReadString::kValidStart &&
      string != ReadString::kValidEnd) {
    return value;
  }
  const std::string date = SayDate(value);
  return date == value ? value : Say(Text::kDateWithDigits, {date, value});
}

void PrintRecord(const ReadOutcome& outcome) {
  const CardLabels labels = CardLabelsOf(outcome.cardType);
  if (labels.titled) PrintField(Say(Text::kLabelCard), labels.kindName);
  for (size_t i = 0; i < outcome.fields.size(); ++i) {
    const std::string label =
        i < labels.strings.size() ? labels.strings[i] : Say(Text::kLabelExtra);
    const std::string& value = outcome.fields[i];
    PrintField(label, value.empty() && i == 12 ? "-" : ShownValue(i, Printable(value)));
  }
  for (const std::string& other : labels.otherFields) {
    for (const auto& field : outcome.card) {
      if (field.first == other) PrintField(FieldLabel(other), Printable(field.second));
    }
  }
  PrintChecks(CheckCard(outcome.cardType, outcome.card, Today()));
  if (outcome.headFile.empty()) {
    std::printf("%s\n", Say(Text::kLinePhotoNotFiled).c_str());
  } else {
    const std::string photo = PlatformPath(outcome.headFile);
    std::printf("%s\n",
                Say(Text::kLinePhoto, {Printable(photo), Printable(Absolute(photo))}).c_str());
  }
}

// One read: with text output the record or the IC number on stdout; in both forms a failure
// on stderr.
void PrintRead(const ReadOutcome& outcome, int number, bool many, bool text) {
  switch (outcome.kind) {
    case ReadKind::kCard:
      if (text) {
        if (many) std::printf("%s\n", Say(Text::kLineReadNumber, {std::to_string(number)}).c_str());
        PrintRecord(outcome);
      }
      if (!outcome.photoError.empty()) {
        PrintError(Say(Text::kErrorPhotoNotFiled, {outcome.photoError}));
      }
      break;
    case ReadKind::kSerialMissing:
      if (text) PrintRecord(outcome);
      PrintError(outcome.lastError);
      break;
    case ReadKind::kIcCard:
      if (!text) return;
      std::printf("%s\n", Say(Text::kLineIcCard, {Printable(outcome.icNumber)}).c_str());
      break;
    case ReadKind::kFailed: {
      // The reader's notices are echoed with text output only.
      bool shown = false;
      for (const RecordedMessage& m : outcome.record.messages) {
        shown = shown || (text && m.text == outcome.lastError);
      }
      if (shown) {
        PrintError(Say(Text::kErrorNotReadSeeNotice));
      } else if (outcome.reasonSaysCardRead) {
        PrintError(outcome.lastError);
      } else {
        PrintError(Say(Text::kErrorNotRead, {outcome.lastError}));
      }
      break;
    }
  }
  if (text) PrintEvents(outcome);
}

// Prints the document (with --json) and checks that the output arrived.
int Finish(const ToolOptions& options, const ReadRun& run, int code) {
  if (options.json) PrintJson(ReadDocument(run));
  if (!OutputWritten()) return kExitOutputFailed;
  if (PendingSignal() != 0) return kExitSignalBase + PendingSignal();
  return code;
}

}  // namespace

namespace {
// PrepareHost, or the usage error of its refusal.
int PrepareHostOrUsage(const ToolOptions& options, SessionOptions* session) {
  const Status prepared = PrepareHost(options, session);
  return prepared.ok() ? kExitOk : UsageError(options, prepared.message());
}
}  // namespace

int UsageError(const ToolOptions& options, const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, "%s\n", Say(Text::kUsageLine, {UsageLine(options.command)}).c_str());
  std::fprintf(
      stderr, "%s\n",
      Say(Text::kUsageSeeHelp, {options.command.empty() ? "" : options.command + " "}).c_str());
  if (options.json) {
    ReadRun run;
    run.lastError = message;
    ReadFacts refused;
    refused.stage = ReadStage::kUsageError;
    Stopped(refused, &run);
    PrintJson(ReadDocument(run));
  }
  return kExitUsage;
}

// What a run of reads keeps from one read to the next.
struct ReadLoop {
  RunTally tally;
  int attempts = 0;
  long polls = 0;
  int shownReads = 0;
  bool outputFailed = false;
};

// Takes one read of a run: shown (each read of --repeat, each card a watch tells), or only
// counted, the last of those standing for the reads not shown.
void TakeRead(const ToolOptions& options, bool many, bool shown, ReadOutcome outcome,
              ReadLoop* loop, ReadRun* run) {
  // Only the JSON document keeps what a read showed and sent, and of a long watch only the
  // latest reads (ReadRun::kKeptReads).
  run->AddRecord(outcome.record, shown && options.json);
  if (shown) {
    ++loop->shownReads;
    loop->tally.Shown(outcome.kind, outcome.exitCode, !outcome.photoError.empty());
    if (many && options.json) run->AddRead(ReadJson(outcome));
    PrintRead(outcome, loop->shownReads, many, !options.json);
    run->last = std::move(outcome);
    run->haveRead = true;
    return;
  }
  outcome.record = OperationRecord();
  if (!run->haveRead || run->last.kind == ReadKind::kFailed) {
    run->last = std::move(outcome);
    run->haveRead = true;
  }
}

// One read, or --repeat N reads, each shown.
ReadLoop RunRepeat(const ToolOptions& options, ReaderSession* session, ReadRun* run) {
  const bool many = options.repeat > 1;
  const int wanted = std::max(1, options.repeat);
  run->many = many;
  const ReadRequest request{options.type, options.promptError, options.readSN};
  ReadLoop loop;
  while (PendingSignal() == 0 && loop.attempts < wanted) {
    ++loop.attempts;
    TakeRead(options, many, true, session->Read(request), &loop, run);
    if (!OutputWritten()) {
      loop.outputFailed = true;
      break;
    }
  }
  session->echo().PrintRepeatSummary();
  return loop;
}

// The back-off of a watch that lost its reader: from half a second, doubling to ten.
struct Reconnect {
  int waitMs = 0;
  std::chrono::steady_clock::time_point next;
};

// --watch: polls with the card watch (session/card_watch.h) until --repeat cards were told, or
// a signal. A card that lies still is only probed, never read again; each card placed is read
// and shown once, a card that cannot be read is shown once with its failure, a reader that goes
// away is said once with the reason, and once more when it answers again (on any port).
ReadLoop RunWatch(const ToolOptions& options, ReaderSession* session, ReadRun* run) {
  using Clock = std::chrono::steady_clock;
  const int wanted = options.repeat;
  const bool statusLine = !options.json && isatty(STDERR_FILENO);
  run->many = true;
  session->echo().set_quiet_repeats(true);
  const ReadRequest request{options.type, options.promptError, options.readSN};
  CardWatch watch(session->CanProbe());
  Reconnect reconnect;
  ReadLoop loop;
  loop.tally.watch = true;
  // A watch says that it waits, and when it ends what it saw: a card may take long to come.
  const Clock::time_point started = Clock::now();
  if (!options.json) std::printf("%s\n", Say(Text::kLineWatchWaiting).c_str());
  while (PendingSignal() == 0) {
    if (statusLine) std::fprintf(stderr, "\r\033[K");
    if (watch.NextStep() != WatchStep::kInitialize) ++loop.polls;
    do {
      const WatchStep step = watch.NextStep();
      WatchPollStep taken;
      if (step == WatchStep::kInitialize) {
        if (Clock::now() < reconnect.next) break;
        session->Terminate();
        const bool back = session->Initialize().ok();
        run->AddRecord(session->initialization(), false);
        session->ClearRecords();
        if (!back) {
          reconnect.waitMs = std::clamp(reconnect.waitMs * 2, 500, 10000);
          reconnect.next = Clock::now() + std::chrono::milliseconds(reconnect.waitMs);
          break;
        }
        taken.facts.poll = WatchFacts::Poll::kReaderBack;
      } else {
        taken = RunWatchStep(step, session, request);
        if (taken.read) ++loop.attempts;
      }
      const WatchVerdict verdict = watch.Take(taken.facts);
      switch (verdict.event) {
        case WatchEvent::kReaderLost:
          PrintError(Say(Text::kLineReaderLost, {taken.why}));
          reconnect.waitMs = 0;
          reconnect.next = Clock::now() + std::chrono::milliseconds(500);
          break;
        case WatchEvent::kReaderBack:
          run->port = session->device()->port;
          if (!options.json) {
            std::printf("%s\n", Say(Text::kLineReaderBack,
                                    {Printable(options.deviceDir), PortText(run->port)})
                                    .c_str());
          }
          break;
        default:
          break;
      }
      if (taken.read) {
        const bool shown =
            verdict.event == WatchEvent::kNewCard || verdict.event == WatchEvent::kRefused;
        TakeRead(options, true, shown, std::move(taken.outcome), &loop, run);
      }
    } while (!watch.PollDone() && PendingSignal() == 0);
    if (!OutputWritten()) {
      loop.outputFailed = true;
      break;
    }
    if (wanted > 0 && loop.tally.cards >= wanted) break;
    if (statusLine) {
      std::fprintf(
          stderr, "\r\033[K%s",
          Say(Text::kLineWaiting, {std::to_string(session->device()->port),
                                   std::to_string(loop.tally.cards), std::to_string(loop.attempts)})
              .c_str());
    }
    int pause = options.intervalMs;
    if (watch.NextStep() == WatchStep::kInitialize) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(reconnect.next - Clock::now());
      pause = std::max(pause, static_cast<int>(std::max<long long>(0, left.count())));
    }
    PauseInterruptibly(pause);
  }
  if (statusLine) std::fprintf(stderr, "\r\033[K");
  session->echo().PrintRepeatSummary();
  if (!options.json) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    std::printf("%s\n", Say(Text::kLineWatchSummary,
                            {std::to_string(loop.tally.cards), SayDuration(seconds)})
                            .c_str());
  }
  return loop;
}

int RunRead(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHostOrUsage(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;

  ReadRun run;
  run.trace = options.trace;
  ReaderSession session(sessionOptions);
  int started = StartReader(options, &session, &run);
  if (started != kExitOk) {
    run.TakeInfo(session.device());
    run.interrupted = PendingSignal() != 0;
    return Finish(options, run, started);
  }
  for (const std::string& warning : ReadWarnings(options, session)) {
    run.warnings.push_back(warning);
    PrintWarning(warning);
  }
  int port = session.device()->port;
  if (!options.json) PrintReaderLine(options, port, session.simulated());

  const ReadLoop loop =
      options.watch ? RunWatch(options, &session, &run) : RunRepeat(options, &session, &run);
  run.interrupted = PendingSignal() != 0;
  int code = kExitOk;
  if (loop.attempts == 0) {
    ReadFacts interrupted;
    interrupted.stage = ReadStage::kInterrupted;
    interrupted.signal = PendingSignal();
    code = Stopped(interrupted, &run);
  } else {
    code = RunExitCode(loop.tally);
  }
  run.attempts = loop.attempts;
  if (options.watch) run.polls = loop.polls;
  run.TakeInfo(session.device());
  session.Terminate();
  if (loop.outputFailed) return kExitOutputFailed;
  return Finish(options, run, code);
}

int RunCheck(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHostOrUsage(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  ReadRun run;
  run.trace = options.trace;
  // What would keep the module or the vendor libraries from loading, said before any loads.
  std::string moduleProblem = ModuleFileProblem(ProgramFolder());
  std::vector<std::string> problems =
      VendorLibraryProblems(ProgramFolder(), options.deviceDir, false);
  if (!moduleProblem.empty()) problems.insert(problems.begin(), moduleProblem);
  for (const std::string& problem : problems) PrintError(problem);
  run.libraryProblems = problems;
  if (!moduleProblem.empty()) {
    run.lastError = moduleProblem;
    ReadFacts facts;
    facts.stage = ReadStage::kModuleNotLoaded;
    Stopped(facts, &run);
    if (options.json) PrintJson(ReadDocument(run));
    return OutputWritten() ? kExitInitFailed : kExitOutputFailed;
  }
  ReaderSession session(sessionOptions);
  int code = StartReader(options, &session, &run);
  Json checked = Json::object();
  if (code == kExitOk) {
    int check = session.device()->check();
    // What check() saw: on success the identifier it has just read into the information
    // map; on failure none (the map may still hold an earlier one).
    std::string id =
        check == 0 ? GbkToUtf8(session.device()->getInfo("device-unique-id", "")) : std::string();
    std::string error = session.device()->getInfo("error", "");
    checked = {{"check", check}, {"deviceId", id}, {"error", error}};
    // A reader that answers with a library that lacks entries (a decoder without GetBmp)
    // still fails its reads: the check fails with the first problem.
    ReadFacts facts;
    facts.stage = check == 0 ? ReadStage::kCheckAnswered : ReadStage::kCheckFailed;
    facts.libraryNotLoaded = !problems.empty();
    if (check == 0 && !problems.empty()) run.lastError = problems.front();
    code = Stopped(facts, &run);
    // Nothing but a read tells the stand-ins from the vendor's libraries: the check warns.
    if (session.simulated()) PrintWarning(SimulatedWarning(session.simulatedLibraries()));
    if (!options.json) {
      PrintReaderLine(options, session.device()->port, session.simulated());
      std::printf("%s\n", Say(Text::kLineDeviceId,
                              {id.empty() ? Say(Text::kLineNoDeviceId) : Printable(id)})
                              .c_str());
      std::printf("%s\n", Say(Text::kLineErrorEntry,
                              {Printable(error),
                               Say(check == 0 ? Text::kLineAnswers : Text::kLineNoAnswer)})
                              .c_str());
    }
  }
  run.TakeInfo(session.device());
  session.Terminate();
  if (options.json) {
    Json document = ReadDocument(run);
    document["result"] = code == kExitOk;
    document["outcome"] = code == kExitOk ? "answers" : "none";
    for (auto& item : checked.items()) document[item.key()] = item.value();
    PrintJson(document);
  }
  if (!OutputWritten()) return kExitOutputFailed;
  if (PendingSignal() != 0) return kExitSignalBase + PendingSignal();
  return code;
}

// Loads the module without initialising the reader; prints the failure (and with --json its
// document) and returns its exit code, or kExitOk.
namespace {
int LoadModule(const ToolOptions& options, ReaderSession* session) {
  const Status loaded = session->Load();
  if (loaded.ok()) return kExitOk;
  PrintError(loaded.message());
  ReadFacts facts;
  facts.stage = ReadStage::kModuleNotLoaded;
  const ReadVerdict verdict = JudgeRead(facts);
  if (options.json) PrintJson({{"reason", verdict.reason}, {"lastError", loaded.message()}});
  return verdict.exitCode;
}
}  // namespace

namespace {

// The service's settings as `cardlink serve` would take them from its files, each with the file
// and line that set it; its error when it would not start with them.
Json ServiceSettingsJson(const SettingsVerdict& verdict) {
  Json settings = Json::array();
  for (const SettingSource& source : verdict.sources) {
    settings.push_back({{"key", source.key}, {"value", source.value}, {"from", source.from}});
  }
  return {{"siteFile", SiteSettingsFile()},
          {"userFile", UserSettingsFile()},
          {"settings", verdict.ok ? settings : Json::array()},
          {"error", verdict.ok ? Json(nullptr) : Json(verdict.error)}};
}

void PrintServiceSettings(const SettingsVerdict& verdict) {
  std::printf("%s\n", Say(Text::kLabelServiceSettings).c_str());
  if (!verdict.ok) {
    PrintWarning(Say(Text::kSettingsRefused, {verdict.error}));
    return;
  }
  for (const SettingSource& source : verdict.sources) {
    const std::string from =
        source.line > 0 ? Say(Text::kSettingFileLine, {source.file, std::to_string(source.line)})
        : source.from == "default" ? Say(Text::kSettingDefault)
                                   : Say(Text::kSettingCommandLine);
    std::printf("  %-14s %-28s %s\n", source.key.c_str(),
                Printable(source.value.empty() ? "-" : source.value).c_str(),
                Printable(from).c_str());
  }
}

}  // namespace

int RunConfig(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHostOrUsage(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  ReaderSession session(sessionOptions);
  const int loaded = LoadModule(options, &session);
  if (loaded != kExitOk) return loaded;
  std::vector<ConfigEntry> entries = ReadConfig(session.configFile());
  const std::vector<std::string> simulated =
      SimulatedReaderLibraries(ProgramFolder(), options.deviceDir);
  const std::vector<std::string> warnings = SettingsWarnings(options, session.configFile(), true);
  // The language given here is this command's, not the service's.
  ToolOptions serviceTool = options;
  serviceTool.lang.clear();
  const SettingsVerdict service = ServeSettings(serviceTool, ServeOptions());
  if (options.json) {
    Json document = ConfigJson(session.configFile(), entries);
    document["simulated"] = !simulated.empty();
    document["warnings"] = warnings;
    document["service"] = ServiceSettingsJson(service);
    PrintJson(document);
  } else {
    PrintConfig(session.configFile(), entries);
    if (!simulated.empty()) {
      std::printf("%s %s\n", Say(Text::kLabelVendorLibraries).c_str(),
                  Printable(SimulatedText(simulated)).c_str());
    }
    for (const std::string& warning : warnings) PrintWarning(warning);
    PrintServiceSettings(service);
  }
  return OutputWritten() ? kExitOk : kExitOutputFailed;
}

int RunInfo(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHostOrUsage(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  ReaderSession session(sessionOptions);
  const int loaded = LoadModule(options, &session);
  if (loaded != kExitOk) return loaded;
  IHardware* device = session.device();
  Json cardTypes = Json::array();
  for (const auto& type : device->getSupportedCardType()) {
    cardTypes.push_back({{"type", static_cast<int>(type.first)}, {"name", GbkToUtf8(type.second)}});
  }
  std::string version = session.ModuleVersion();
  const std::vector<std::string> simulated =
      SimulatedReaderLibraries(ProgramFolder(), options.deviceDir);
  Json warnings = Json::array();
  for (const IgnoredFile& file : IgnoredFiles(options, session.configFile())) {
    warnings.push_back(file.Describe());
  }
  if (options.json) {
    PrintJson({{"type", static_cast<int>(device->getHardwareType())},
               {"name", GbkToUtf8(device->getHardwareName())},
               {"cardTypes", cardTypes},
               {"version", version},
               {"deviceConfig", session.configFile()},
               {"simulated", !simulated.empty()},
               {"warnings", warnings}});
  } else {
    for (const auto& warning : warnings) PrintWarning(warning.get<std::string>());
    auto line = [](Text label, const std::string& value) {
      std::printf("%s %s\n", PadToColumns(Say(label), 17).c_str(), value.c_str());
    };
    line(Text::kLabelReaderType, std::to_string(static_cast<int>(device->getHardwareType())));
    line(Text::kLabelReaderName, Printable(GbkToUtf8(device->getHardwareName())));
    for (const auto& type : cardTypes) {
      // The module names its card types in Chinese only: the tool names the identity card as
      // it names the resident card everywhere, in the run's language.
      int number = type["type"].get<int>();
      line(Text::kLabelCardType, std::to_string(number) + " " +
                                     (number == 1 ? KindName(card_kinds::kCardKinds[0])
                                                  : Printable(type["name"].get<std::string>())));
    }
    line(Text::kLabelModuleVersion, version.empty() ? "-" : ShownVersion(Printable(version)));
    line(Text::kLabelConfiguration, Printable(session.configFile()));
    if (!simulated.empty()) line(Text::kLabelVendorLibraries, Printable(SimulatedText(simulated)));
  }
  return OutputWritten() ? kExitOk : kExitOutputFailed;
}

}  // namespace cardlink
