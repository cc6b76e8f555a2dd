// The tool's commands: the host-side road from loading the module to terminating the reader.
#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/host_settings.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "session/config_report.h"
#include "session/load_diagnosis.h"
#include "session/output.h"
#include "session/read_document.h"
#include "session/reader_session.h"
#include "session/signals.h"

namespace cardlink {
namespace {

// How each kind of card is shown: the labels of the 13 strings of a read, in record order,
// and the card's fields that have no string of their own (by their names in the read's "card").
struct CardLabels {
  const char* cardType;  // as the read's "cardType"
  const char* title;     // null: no title line (the resident card, shown as it always was)
  const char* fields[13];
  std::vector<std::pair<const char*, const char*>> otherFields;
};

const CardLabels kCardLabels[] = {
    {"resident",
     nullptr,
     {"Name", "Sex", "Nation", "Birth date", "ID number", "Address", "Authority", "Valid from",
      "Valid until", "Newest address", "(reserved)", "(reserved)", "Serial number"},
     {}},
    {"hkmo-tw-permit",
     "residence permit for Hong Kong, Macao and Taiwan residents",
     {"Name", "Sex", "(no nation)", "Birth date", "ID number", "Address", "Authority", "Valid from",
      "Valid until", "Newest address", "Travel permit", "Issue count", "Serial number"},
     {}},
    {"foreign-2017",
     "foreign permanent resident ID card (2017)",
     {"Chinese name", "Sex", "(no nation)", "Birth date", "Card number", "(no address)",
      "(no authority)", "Valid from", "Valid until", "Newest address", "English name",
      "Nationality", "Serial number"},
     {{"cardVersion", "Card version"}, {"authorityCode", "Authority code"}}},
};

// The labels of a read's card type; the resident card's for a read without one.
const CardLabels& LabelsOf(const std::string& cardType) {
  for (const CardLabels& labels : kCardLabels) {
    if (cardType == labels.cardType) return labels;
  }
  return kCardLabels[0];
}

std::string PortText(int port) {
  if (port > 1000) return std::to_string(port) + " (USB " + std::to_string(port - 1000) + ")";
  if (port > 0) return std::to_string(port) + " (COM" + std::to_string(port) + ")";
  return std::to_string(port);
}

// The reader's line above a read or a check: its device directory and port, and whether it is
// the simulated reader.
void PrintReaderLine(const ToolOptions& options, int port, bool simulated) {
  std::printf("Reader \"%s\" on port %s%s\n", Printable(options.deviceDir).c_str(),
              PortText(port).c_str(), simulated ? ", simulated reader" : "");
}

// "simulated reader" and the stand-ins that make it.
std::string SimulatedText(const std::vector<std::string>& libraries) {
  std::string files;
  for (const std::string& library : libraries) files += (files.empty() ? "" : ", ") + library;
  return "simulated reader: " + files +
         (libraries.size() == 1 ? " is a stand-in" : " are stand-ins") +
         " for the vendor's libraries";
}

// The warning that the simulated reader's stand-ins stand where the vendor's libraries belong.
std::string SimulatedWarning(const std::vector<std::string>& libraries) {
  return SimulatedText(libraries) +
         ", and the cards it reads are samples; put the vendor's libraries in their place to "
         "read real cards";
}

// Loads the module and initialises the reader; prints the failure and returns its exit code,
// or kExitOk.
int StartReader(const ToolOptions& options, ReaderSession* session, ReadRun* run) {
  ReadFacts facts;
  if (!session->Load()) {
    run->lastError = session->error();
    PrintError(session->error());
    facts.stage = ReadStage::kModuleNotLoaded;
    return JudgeRead(facts).exitCode;
  }
  // Settings the module will misread explain a failure that follows: said first.
  for (const ConfigEntry& entry : ReadConfig(session->configFile())) {
    if (entry.warning.empty()) continue;
    run->warnings.push_back(entry.Describe());
    PrintWarning(entry.Describe());
  }
  bool initialized = session->Initialize();
  run->AddRecord(session->initialization(), true);
  run->simulated = session->simulated();
  if (!initialized) {
    // On stderr; the document says it with "simulated".
    if (session->simulated()) PrintWarning(SimulatedWarning(session->simulatedLibraries()));
    run->lastError = session->error();
    const std::vector<RecordedMessage>& shown = session->initialization().messages;
    bool echoed = !options.json && !shown.empty() && shown.back().text == session->error();
    PrintError("the reader \"" + options.deviceDir + "\" could not be initialised" +
               (echoed ? " (the reader's message above says why)" : ": " + session->error()));
    // check has said before loading what it could see then; only what is new is said again.
    for (const std::string& problem : session->libraryProblems()) {
      const std::vector<std::string>& said = run->libraryProblems;
      if (std::find(said.begin(), said.end(), problem) == said.end()) PrintError(problem);
    }
    run->libraryProblems = session->libraryProblems();
    facts.stage = ReadStage::kNotInitialized;
    facts.libraryNotLoaded = !session->libraryProblems().empty() ||
                             IdentifyModuleNotice(session->error()) == kNoticeLibrariesNotLoaded;
    return JudgeRead(facts).exitCode;
  }
  run->initialized = true;
  run->port = session->device()->port;
  return kExitOk;
}

// Options that cannot take effect with this configuration, said before the first read.
std::vector<std::string> ReadWarnings(const ToolOptions& options, const ReaderSession& session) {
  std::vector<std::string> warnings;
  if (!session.SupportsCardType(options.type)) {
    warnings.push_back("--type " + std::to_string(options.type) +
                       ": the reader does not support this card type; every read fails");
  }
  int units = options.readSN % 10;
  int tens = options.readSN / 10;
  int openinif = sdt_config::ReadInt(sdt_config::kOpeninif, session.configFile());
  if ((units != 0 || tens != 0) && openinif == 0) {
    std::string what = units == 2   ? "the required serial number is never read, so every read "
                                      "fails after reading the card"
                       : units != 0 ? "no serial number is read"
                                    : "no IC card number is read";
    warnings.push_back("--read-sn " + std::to_string(options.readSN) +
                       ": the serial line is used only in the open-inside mode ([common] "
                       "openinif=1), and " +
                       session.configFile() + " has openinif=0: " + what);
  }
  return warnings;
}

void PrintEvents(const std::vector<RecordedEvent>& events) {
  for (const RecordedEvent& event : events) {
    if (event.event == 1003 && event.data.size() > 4) {
      std::printf("Event 1003 (IC card read): number %s\n", Printable(event.data[4]).c_str());
    } else {
      std::printf("Event %d (identity card read): %zu strings, ID number %s\n", event.event,
                  event.data.size(),
                  event.data.size() > 4 ? Printable(event.data[4]).c_str() : "-");
    }
  }
}

void PrintRecord(const ReadOutcome& outcome) {
  const CardLabels& labels = LabelsOf(outcome.cardType);
  if (labels.title != nullptr) std::printf("  %-15s %s\n", "Card", labels.title);
  for (size_t i = 0; i < outcome.fields.size(); ++i) {
    const char* label = i < 13 ? labels.fields[i] : "(extra)";
    const std::string& value = outcome.fields[i];
    std::printf("  %-15s %s\n", label, value.empty() && i == 12 ? "-" : Printable(value).c_str());
  }
  for (const auto& other : labels.otherFields) {
    for (const auto& field : outcome.card) {
      if (field.first == other.first) {
        std::printf("  %-15s %s\n", other.second, Printable(field.second).c_str());
      }
    }
  }
  if (outcome.headFile.empty()) {
    std::printf("Photo: not filed\n");
  } else {
    std::string photo = outcome.headFile;
    for (char& c : photo) {
      if (c == '\\') c = '/';
    }
    std::printf("Photo: %s (%s)\n", Printable(outcome.headFile).c_str(),
                Printable(Absolute(photo)).c_str());
  }
}

// One read: with text output the record or the IC number on stdout; in both forms a failure
// on stderr.
void PrintRead(const ReadOutcome& outcome, int number, bool many, bool text) {
  switch (outcome.kind) {
    case ReadKind::kCard:
      if (text) {
        if (many) std::printf("Read %d:\n", number);
        PrintRecord(outcome);
      }
      if (!outcome.photoError.empty()) {
        PrintError("read, but the photo could not be filed: " + outcome.photoError);
      }
      break;
    case ReadKind::kSerialMissing:
      if (text) PrintRecord(outcome);
      PrintError(outcome.lastError);
      break;
    case ReadKind::kIcCard:
      if (!text) return;
      std::printf("IC card (no identity card): number %s\n", Printable(outcome.icNumber).c_str());
      break;
    case ReadKind::kFailed: {
      // The reader's notices are echoed with text output only.
      bool shown = false;
      for (const RecordedMessage& m : outcome.record.messages) {
        shown = shown || (text && m.text == outcome.lastError);
      }
      PrintError(shown ? "no identity card was read (the reader's notice above says why)"
                       : "no identity card was read: " + outcome.lastError);
      break;
    }
  }
  if (text) PrintEvents(outcome.record.events);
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
  std::string error;
  return PrepareHost(options, session, &error) ? kExitOk : UsageError(options, error);
}
}  // namespace

std::string UsageLine(const std::string& command) {
  const std::string shared =
      "[--json] [--trace] [--lang NAME|FILE] [--config FILE] [--workdir DIR]";
  if (command == "read") {
    return "cardlink read [--prompt-error] [--read-sn N] [--type N] [--repeat N] [--watch] "
           "[--interval MS] [--answer yes|no] " +
           shared;
  }
  if (command == "check") return "cardlink check [--answer yes|no] " + shared;
  if (command == "config") return "cardlink config [--json] [--config FILE] [--workdir DIR]";
  if (command == "info") return "cardlink info [--json] [--config FILE]";
  if (command == "serve") {
    return "cardlink serve [--listen 127.0.0.1:PORT [--allow-remote]] [--allow-origin ORIGIN]... "
           "[--interval MS] [--max-clients N] " +
           shared;
  }
  if (command == "sim") {
    return "cardlink sim card NAME | card ic [NUMBER] | card-file PATH | port N|none | "
           "inject ENTRY CODE [TIMES] | inject none | latency MS | serial on|off | reset | show";
  }
  if (command == "autostart") return "cardlink autostart [on|off|status] [--json]";
  return "cardlink COMMAND [OPTIONS]   (commands: read, check, config, info, serve, sim, "
         "autostart, help)";
}

int UsageError(const ToolOptions& options, const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, "usage: %s\n", UsageLine(options.command).c_str());
  std::fprintf(stderr, "(cardlink %s--help shows every option)\n",
               options.command.empty() ? "" : (options.command + " ").c_str());
  if (options.json) {
    ReadRun run;
    run.lastError = message;
    PrintJson(ReadDocument(run));
  }
  return kExitUsage;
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

  // One read; --repeat N reads; --watch polls until N cards were read (or for ever) or a
  // signal. A watch shows the reads that found something and only counts the others.
  const bool many = options.watch || options.repeat > 1;
  const int wanted = options.watch ? options.repeat : std::max(1, options.repeat);
  const bool statusLine = options.watch && !options.json && isatty(STDERR_FILENO);
  run.many = many;
  session.echo().set_quiet_repeats(options.watch);
  ReadRequest request{options.type, options.promptError, options.readSN};
  int cards = 0;
  bool unfiled = false;  // a card was read whose photo could not be filed
  int attempts = 0;
  int shownReads = 0;
  int code = kExitOk;
  bool outputFailed = false;
  while (PendingSignal() == 0) {
    if (statusLine) std::fprintf(stderr, "\r\033[K");
    ReadOutcome outcome = session.Read(request);
    ++attempts;
    if (outcome.kind == ReadKind::kCard) ++cards;
    if (outcome.kind == ReadKind::kCard && !outcome.photoError.empty()) unfiled = true;
    bool shown = !options.watch || outcome.kind != ReadKind::kFailed;
    // Only the JSON document keeps what a read showed and sent, and of a long watch only the
    // latest reads (ReadRun::kKeptReads).
    run.AddRecord(outcome.record, shown && options.json);
    if (shown) {
      ++shownReads;
      if (many && options.json) run.AddRead(ReadJson(outcome));
      PrintRead(outcome, shownReads, many, !options.json);
      // The worst outcome decides: a failed read, then a photo not filed or an IC card
      // instead of an identity card.
      int readCode = outcome.exitCode;
      if (readCode == kExitFailed || code == kExitOk) code = readCode;
      run.last = std::move(outcome);
      run.haveRead = true;
    } else {
      // The last poll stands for the reads not shown, without its record.
      outcome.record = OperationRecord();
      if (!run.haveRead || run.last.kind == ReadKind::kFailed) {
        run.last = std::move(outcome);
        run.haveRead = true;
      }
    }
    if (!OutputWritten()) {
      outputFailed = true;
      break;
    }
    if (options.watch) {
      if (wanted > 0 && cards >= wanted) break;
      if (statusLine) {
        std::fprintf(stderr,
                     "\r\033[Kwaiting for a card on port %d ... %d read, %d tries (Ctrl-C ends)",
                     port, cards, attempts);
      }
      PauseInterruptibly(options.intervalMs);
    } else if (attempts >= wanted) {
      break;
    }
  }
  if (statusLine) std::fprintf(stderr, "\r\033[K");
  session.echo().PrintRepeatSummary();
  if (options.watch && cards > 0) code = unfiled ? kExitPhotoNotFiled : kExitOk;
  if (options.watch && cards == 0 && code == kExitOk) code = kExitFailed;
  run.interrupted = PendingSignal() != 0;
  if (attempts == 0) {
    run.lastError = "interrupted before a read";
    ReadFacts interrupted;
    interrupted.stage = ReadStage::kInterrupted;
    interrupted.signal = PendingSignal();
    code = JudgeRead(interrupted).exitCode;
  }
  run.attempts = attempts;
  run.TakeInfo(session.device());
  session.Terminate();
  if (outputFailed) return kExitOutputFailed;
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
    if (check != 0) run.lastError = "the reader does not answer with its identifier";
    // Nothing but a read tells the stand-ins from the vendor's libraries: the check warns.
    if (session.simulated()) PrintWarning(SimulatedWarning(session.simulatedLibraries()));
    if (!options.json) {
      PrintReaderLine(options, session.device()->port, session.simulated());
      std::printf("Device identifier: %s\n",
                  id.empty() ? "none (the reader gave none)" : Printable(id).c_str());
      std::printf("error: %s (%s)\n", Printable(error).c_str(),
                  check == 0 ? "the reader answers" : "the reader does not answer");
    }
    code = check == 0 ? kExitOk : kExitFailed;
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
  if (session->Load()) return kExitOk;
  PrintError(session->error());
  if (options.json) PrintJson({{"lastError", session->error()}});
  return kExitInitFailed;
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
  if (options.json) {
    Json document = ConfigJson(session.configFile(), entries);
    document["simulated"] = !simulated.empty();
    PrintJson(document);
  } else {
    PrintConfig(session.configFile(), entries);
    if (!simulated.empty()) {
      std::printf("Vendor libraries: %s\n", Printable(SimulatedText(simulated)).c_str());
    }
    for (const ConfigEntry& entry : entries) {
      if (!entry.warning.empty()) PrintWarning(entry.Describe());
    }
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
  if (options.json) {
    PrintJson({{"type", static_cast<int>(device->getHardwareType())},
               {"name", GbkToUtf8(device->getHardwareName())},
               {"cardTypes", cardTypes},
               {"version", version},
               {"deviceConfig", session.configFile()},
               {"simulated", !simulated.empty()}});
  } else {
    std::printf("Reader type:      %d\n", static_cast<int>(device->getHardwareType()));
    std::printf("Name:             %s\n", Printable(GbkToUtf8(device->getHardwareName())).c_str());
    for (const auto& type : cardTypes) {
      std::printf("Card type:        %d %s\n", type["type"].get<int>(),
                  Printable(type["name"].get<std::string>()).c_str());
    }
    std::printf("Module version:   %s\n", version.empty() ? "-" : Printable(version).c_str());
    std::printf("Configuration:    %s\n", Printable(session.configFile()).c_str());
    if (!simulated.empty())
      std::printf("Vendor libraries: %s\n", Printable(SimulatedText(simulated)).c_str());
  }
  return OutputWritten() ? kExitOk : kExitOutputFailed;
}

}  // namespace cardlink
