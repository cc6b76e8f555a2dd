// The tool's commands: the host-side road from loading the module to terminating the reader.
#include "tools/commands.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/host_settings.h"
#include "host/utility.h"
#include "tools/load_diagnosis.h"
#include "tools/read_document.h"
#include "tools/reader_session.h"

namespace cardlink {
namespace {

// How each kind of card is shown: the labels of the 13 strings of a read, in record order,
// and the card's fields that have no string of their own (by their names in the read's "card").
struct CardLabels {
  const char* cardType;  // as the read's "cardType"
  const char* title;     // null: no title line (the resident card, shown as it always was)
  // The index is the position in ReadOutcome::fields, so the order of the labels must follow the
  // record.
  const char* fields[13];
  std::vector<std::pair<const char*, const char*>> otherFields;
};

// The resident card must stay first: LabelsOf falls back to entry 0.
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
  // Reached for an empty type and also for one that the table does not list.
  return kCardLabels[0];
}

// Of a type that a signal handler may write. The read loop and PauseInterruptibly poll it, and
// nothing sets it back to 0.
volatile sig_atomic_t g_interrupted = 0;

// Does only what is allowed inside a signal handler; ending the read and terminating the reader
// are left to RunRead, which sees the flag.
void OnInterrupt(int) {
  g_interrupted = 1;
  // A second Ctrl-C ends the process at once.
  signal(SIGINT, SIG_DFL);
}

void CatchInterrupt() {
#if defined(_WIN32)
  // The C runtime raises SIGINT from the console's Ctrl-C handler; a question waiting for
  // console input gives up, as its read ends without input.
  std::signal(SIGINT, OnInterrupt);
#else
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a question waiting for input gives up
  sigaction(SIGINT, &action, nullptr);
#endif
}

// Sleeps up to `ms`, returning early on Ctrl-C.
void PauseInterruptibly(int ms) {
  // The steady clock keeps the pause right when the system time is changed. Sleeping in slices of
  // 20 ms lets a Ctrl-C be noticed soon, and with 0 ms there is no sleep at all.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!g_interrupted && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string Absolute(const std::string& path) {
  // An empty path means "not given" and has to stay empty.
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // If the current folder cannot be determined, the path is returned as it was given.
  return error ? path : absolute.string();
}

bool IsFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts, while a directory or a FIFO
  // does not.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// --lang: a file, else a catalogue name under <program folder>/lang ("en", "zh_CN").
std::string CataloguePath(const std::string& lang) {
  // A file of that name in the current folder wins over a catalogue of the same name.
  if (IsFile(lang)) return Absolute(lang);
  // Only a bare name is looked up in the lang folder; a path with a separator that is no file is
  // simply not found. "en" is tried as lang/en and then as lang/en.ini.
  if (lang.find_first_of("/\\") == std::string::npos) {
    std::string named = ProgramFolder() + "/lang/" + lang;
    if (IsFile(named)) return named;
    if (IsFile(named + ".ini")) return named + ".ini";
  }
  // Empty means not found, which PrepareHost turns into a usage error.
  return std::string();
}

std::string PortText(int port) {
  // 1001 gives "1001 (USB 1)" and 3 gives "3 (COM3)"; zero and negative numbers are shown bare.
  if (port > 1000) return std::to_string(port) + " (USB " + std::to_string(port - 1000) + ")";
  if (port > 0) return std::to_string(port) + " (COM" + std::to_string(port) + ")";
  return std::to_string(port);
}

void PrintJson(const json& document) {
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters; by
  // default dump would throw on them.
  std::printf("%s\n", document.dump(2, ' ', false, json::error_handler_t::replace).c_str());
}

}  // namespace

// Turns the command line into session options and sets the process up, without loading anything.
// On failure the message has already been printed, so the caller just returns the code. Relative
// --config and --lang paths are resolved before the working folder changes, so they count from the
// folder the tool was started in.
int PrepareHost(const ToolOptions& options, SessionOptions* session) {
  session->deviceDir = options.deviceDir;
  session->trace = options.trace;
  session->echo = !options.json;
  if (options.answer == "yes") {
    session->answer = Answer::kYes;
  } else if (options.answer == "no") {
    session->answer = Answer::kNo;
  } else {
    // When input comes from a pipe or a file there is nobody to ask, so the answer is no.
    session->answer = isatty(STDIN_FILENO) ? Answer::kAsk : Answer::kNo;
  }
  if (!options.configFile.empty()) {
    if (!IsFile(options.configFile)) {
      return UsageError(options.json, "no device configuration file " + options.configFile);
    }
    session->configFile = Absolute(options.configFile);
  }
  if (!options.lang.empty()) {
    std::string catalogue = CataloguePath(options.lang);
    if (catalogue.empty()) {
      return UsageError(options.json, "no translation catalogue " + options.lang);
    }
    // Translation is switched on below only after the catalogue has been accepted.
    if (!HostSettings::SetTranslationCatalogue(catalogue)) {
      return UsageError(options.json, "the translation catalogue " + catalogue +
                                          " is not valid (see lang/en.ini for the format)");
    }
    g_enableTranslate = 1;
  }
  // Must stay the last step: the files checked above are looked up from the starting folder.
  if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0) {
    return UsageError(options.json, "cannot work in " + options.workdir);
  }
  return kExitOk;
}

namespace {

void FinishDocument(const ToolOptions& options, const ReaderSession& session, json* document) {
  SetRecords(session, 0, 0, options.trace, document);
}

// Loads the module and initialises the reader; prints the failure and returns its exit code,
// or kExitOk.
int StartReader(const ToolOptions& options, ReaderSession* session, json* document) {
  // Load has to succeed before Initialize is called. Either failure is told twice, on stderr for a
  // person and in the document for --json, and both give the same exit code.
  if (!session->Load()) {
    (*document)["lastError"] = session->error();
    std::fprintf(stderr, "cardlink: %s\n", session->error().c_str());
    return kExitInitFailed;
  }
  if (!session->Initialize()) {
    (*document)["lastError"] = session->error();
    std::fprintf(stderr, "cardlink: the reader \"%s\" could not be initialised: %s\n",
                 options.deviceDir.c_str(), session->error().c_str());
    for (const std::string& problem : session->libraryProblems()) {
      std::fprintf(stderr, "cardlink: %s\n", problem.c_str());
    }
    // The key appears in the document only when there is a problem to list.
    if (!session->libraryProblems().empty()) {
      (*document)["libraryProblems"] = session->libraryProblems();
    }
    return kExitInitFailed;
  }
  (*document)["initialized"] = true;
  (*document)["port"] = session->device()->port;
  return kExitOk;
}

void PrintEvents(const ReadOutcome& outcome, const std::vector<RecordedEvent>& events) {
  // The session's list grows with every read; starting at firstEvent leaves out the events of
  // earlier reads. With firstEvent 2 and four events, entries 2 and 3 are printed.
  for (size_t i = outcome.firstEvent; i < events.size(); ++i) {
    const RecordedEvent& event = events[i];
    // The number is string 4, so at least five strings are needed before it may be accessed.
    if (event.event == 1003 && event.data.size() > 4) {
      std::printf("Event 1003 (IC card read): number %s\n", event.data[4].c_str());
    } else {
      std::printf("Event %d (identity card read): %zu strings, ID number %s\n", event.event,
                  event.data.size(), event.data.size() > 4 ? event.data[4].c_str() : "-");
    }
  }
}

void PrintRecord(const ReadOutcome& outcome, const std::vector<RecordedEvent>& events) {
  const CardLabels& labels = LabelsOf(outcome.cardType);
  if (labels.title != nullptr) std::printf("  %-15s %s\n", "Card", labels.title);
  for (size_t i = 0; i < outcome.fields.size(); ++i) {
    // Guards the label array: a read with more than 13 strings still prints the rest, as
    // "(extra)".
    const char* label = i < 13 ? labels.fields[i] : "(extra)";
    const std::string& value = outcome.fields[i];
    // Only an empty serial number, at index 12, is shown as "-"; other empty fields stay blank.
    std::printf("  %-15s %s\n", label, value.empty() && i == 12 ? "-" : value.c_str());
  }
  // The table sets the order of these lines, and a field that the card lacks gets no line.
  for (const auto& other : labels.otherFields) {
    for (const auto& field : outcome.card) {
      if (field.first == other.first)
        std::printf("  %-15s %s\n", other.second, field.second.c_str());
    }
  }
  // A copy is converted because on POSIX a backslash is an ordinary character in a file name.
  // `img\a.bmp` is printed as it is, followed by the absolute form of `img/a.bmp`.
  std::string photo = outcome.headFile;
  for (char& c : photo) {
    if (c == '\\') c = '/';
  }
  if (!photo.empty()) {
    std::printf("Photo: %s (%s)\n", outcome.headFile.c_str(), Absolute(photo).c_str());
  } else {
    std::printf("Photo: not filed\n");
  }
  PrintEvents(outcome, events);
}

json ReadJson(const ReadOutcome& outcome) {
  json read = json::object();
  SetReadFields(outcome, &read);
  return read;
}

}  // namespace

// Returns the exit code so that callers can report and leave in one statement. The parameter hides
// the type name json, which is why the document's type is spelled out below.
int UsageError(bool json, const std::string& message) {
  std::fprintf(stderr, "cardlink: %s\n", message.c_str());
  if (json) {
    nlohmann::ordered_json document = BaseDocument();
    document["lastError"] = message;
    PrintJson(document);
  }
  return kExitUsage;
}

int RunRead(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHost(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  // Installed before the module loads: a Ctrl-C during the start only sets the flag, and the loop
  // below then ends without a read.
  CatchInterrupt();

  json document = BaseDocument();
  ReaderSession session(sessionOptions);
  int started = StartReader(options, &session, &document);
  if (started != kExitOk) {
    if (options.json) {
      FinishDocument(options, session, &document);
      PrintJson(document);
    }
    return started;
  }
  int port = session.device()->port;
  if (!options.json)
    std::printf("Reader \"%s\" on port %s\n", options.deviceDir.c_str(), PortText(port).c_str());

  // One read; --repeat N reads; --watch polls until N cards were read (or for ever) or Ctrl-C.
  const bool many = options.watch || options.repeat > 1;
  // `--repeat 0` alone gives 1. With --watch it stays 0, which the loop takes as no limit.
  const int wanted = options.watch ? options.repeat : std::max(1, options.repeat);
  // The status line is redrawn with control codes, so it is written only to a terminal, and to
  // stderr, which keeps it out of the output on stdout.
  const bool statusLine = options.watch && isatty(STDERR_FILENO);
  json reads = json::array();
  ReadOutcome last;
  int succeeded = 0;
  int unfiled = 0;  // successful reads whose photo could not be filed
  int attempts = 0;
  while (!g_interrupted) {
    ReadOutcome outcome = session.Read(options.type, options.promptError, options.readSN);
    ++attempts;
    if (outcome.result) ++succeeded;
    // Such a read still counts as succeeded; it only changes the exit code at the end.
    if (outcome.result && !outcome.photoError.empty()) ++unfiled;
    // While watching, a failed try is just a poll and is neither printed nor recorded, so `last`
    // keeps the latest card that was read. Without --watch failures are shown and listed as well.
    bool shown = !options.watch || outcome.result;
    if (shown) {
      last = outcome;
      if (many) reads.push_back(ReadJson(outcome));
      if (!options.json) {
        // Clears the status line, or the record would begin behind its text.
        if (statusLine) std::fprintf(stderr, "\r\033[K");
        if (outcome.result) {
          if (many) std::printf("Read %d:\n", succeeded);
          PrintRecord(outcome, session.events());
          if (!outcome.photoError.empty()) {
            std::fprintf(stderr, "cardlink: read, but the photo could not be filed: %s\n",
                         outcome.photoError.c_str());
          }
        } else {
          std::fprintf(stderr, "cardlink: the read failed: %s\n", outcome.lastError.c_str());
          // Events that arrived during a failed read are still printed.
          PrintEvents(outcome, session.events());
        }
        // Brings the record out before the next status line is written to stderr.
        std::fflush(stdout);
      }
    }
    if (options.watch) {
      // While watching, successful reads are counted, otherwise attempts are. The check comes
      // before the pause, so the last card ends the run without another wait.
      if (wanted > 0 && succeeded >= wanted) break;
      if (statusLine) {
        std::fprintf(stderr,
                     "\r\033[Kwaiting for a card on port %d ... %d read, %d tries (Ctrl-C ends)",
                     port, succeeded, attempts);
      }
      PauseInterruptibly(options.intervalMs);
    } else if (attempts >= wanted) {
      break;
    }
  }
  if (statusLine) std::fprintf(stderr, "\r\033[K");
  if (g_interrupted && !options.json)
    std::fprintf(stderr, "cardlink: interrupted; the reader is terminated\n");

  // With no shown read, `last` is still an empty outcome.
  SetReadFields(last, &document);
  // Set after SetReadFields, so that this reason is the one that stands.
  if (attempts == 0) document["lastError"] = "interrupted before a read";
  if (many) document["reads"] = reads;
  FinishDocument(options, session, &document);
  // Terminated before the document is printed: whoever receives the JSON can count on this call
  // having been made.
  session.Terminate();
  if (options.json) PrintJson(document);

  // Watching needs one card. Otherwise every attempt must succeed: two of three gives kExitFailed,
  // while a run of three interrupted after two good reads passes, as only attempts made are
  // counted.
  bool ok = options.watch ? succeeded > 0 : succeeded == attempts && attempts > 0;
  if (!ok) return kExitFailed;
  // One photo that was not filed is enough for this code, but a failed run takes precedence.
  return unfiled > 0 ? kExitPhotoNotFiled : kExitOk;
}

int RunCheck(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHost(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  json document = BaseDocument();
  // What would keep the module or the vendor libraries from loading, said before any loads.
  std::string moduleProblem = ModuleFileProblem(ProgramFolder());
  std::vector<std::string> problems =
      VendorLibraryProblems(ProgramFolder(), options.deviceDir, false);
  // Put first, as it is the one problem that stops the check.
  if (!moduleProblem.empty()) problems.insert(problems.begin(), moduleProblem);
  for (const std::string& problem : problems)
    std::fprintf(stderr, "cardlink: %s\n", problem.c_str());
  if (!problems.empty()) document["libraryProblems"] = problems;
  // Problems with the vendor libraries are only reported and the start is still tried; without a
  // usable module there is nothing to try.
  if (!moduleProblem.empty()) {
    document["lastError"] = moduleProblem;
    if (options.json) PrintJson(document);
    return kExitInitFailed;
  }
  ReaderSession session(sessionOptions);
  int started = StartReader(options, &session, &document);
  int code = started;
  if (started == kExitOk) {
    // Zero means that the reader answers; it alone decides between kExitOk and kExitFailed.
    int check = session.device()->check();
    std::string id = session.device()->getDeviceUniqueID(false);
    std::string error = session.device()->getInfo("error", "");
    document["result"] = check == 0;
    document["check"] = check;
    // The identifier is GBK text, while JSON has to be UTF-8.
    document["deviceId"] = GbkToUtf8(id);
    document["error"] = error;
    if (check != 0) document["lastError"] = "the reader does not answer with its identifier";
    if (!options.json) {
      std::printf("Reader \"%s\" on port %s\n", options.deviceDir.c_str(),
                  PortText(session.device()->port).c_str());
      std::printf("Device identifier: %s\n", id.empty() ? "-" : GbkToUtf8(id).c_str());
      std::printf("error: %s (%s)\n", error.c_str(),
                  check == 0 ? "the reader answers" : "the reader does not answer");
    }
    code = check == 0 ? kExitOk : kExitFailed;
  }
  if (options.json) {
    FinishDocument(options, session, &document);
    session.Terminate();
    PrintJson(document);
  }
  return code;
}

// Loads the module but does not initialise the reader, so the module can be described without a
// working device.
int RunInfo(const ToolOptions& options) {
  SessionOptions sessionOptions;
  int prepared = PrepareHost(options, &sessionOptions);
  if (prepared != kExitOk) return prepared;
  ReaderSession session(sessionOptions);
  if (!session.Load()) {
    std::fprintf(stderr, "cardlink: %s\n", session.error().c_str());
    if (options.json) PrintJson({{"lastError", session.error()}});
    return kExitInitFailed;
  }
  IHardware* device = session.device();
  json cardTypes = json::array();
  for (const auto& type : device->getSupportedCardType()) {
    // Names are converted from GBK once here; the JSON output and the text output below both use
    // this array.
    cardTypes.push_back({{"type", static_cast<int>(type.first)}, {"name", GbkToUtf8(type.second)}});
  }
  std::string version = session.ModuleVersion();
  if (options.json) {
    PrintJson({{"type", static_cast<int>(device->getHardwareType())},
               {"name", GbkToUtf8(device->getHardwareName())},
               {"cardTypes", cardTypes},
               {"version", version},
               {"deviceConfig", session.configFile()}});
  } else {
    std::printf("Reader type:      %d\n", static_cast<int>(device->getHardwareType()));
    std::printf("Name:             %s\n", GbkToUtf8(device->getHardwareName()).c_str());
    for (const auto& type : cardTypes) {
      std::printf("Card type:        %d %s\n", type["type"].get<int>(),
                  type["name"].get<std::string>().c_str());
    }
    std::printf("Module version:   %s\n", version.empty() ? "-" : version.c_str());
    std::printf("Configuration:    %s\n", session.configFile().c_str());
  }
  return kExitOk;
}

}  // namespace cardlink
