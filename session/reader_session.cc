// The tool's host side: loading the module, the recording seams and the reader's calls.
#include "session/reader_session.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cards/card_kinds.h"
#include "device/module_texts.h"
#include "host/host_settings.h"
#include "host/person_info.h"
#include "host/regular_file.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "platform/executable.h"
#include "platform/library_load.h"
#include "platform/waits.h"
#include "session/load_diagnosis.h"
#include "session/signals.h"
#include "session/temporary_folder.h"
#include "session/texts.h"
#include "session/trace_config.h"

namespace cardlink {
namespace {

constexpr char kSourceKey[] = ".\\cardlink_SDT";
// The module's file name on this platform (cardlink_SDT.dll, cardlink_SDT.so), from the build.
constexpr char kModuleFile[] = CARDLINK_MODULE_FILE;
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr int kEvent2ndRead = 1002;
constexpr int kEventIcCard = 1003;
// Where a read's record and an IC card's event hold the card's number.
constexpr size_t kNumberPlace = card_kinds::PlaceOf(card_kinds::ReadString::kNumber);
// A forced exit (a second Ctrl-C) removes the traced configuration copy.
constexpr char kTraceCopyName[] = "device.ini";

// The name of a parsed card's type in the tool's documents.
// The kinds' table names each kind; a card type that it does not know is shown as read, and a
// resident card only once it was parsed.
std::string CardTypeName(const ParsedCard& card) {
  const card_kinds::CardKindFacts* facts = card_kinds::FactsOf(card.kind);
  if (facts == nullptr) return card.cardType;
  if (card.kind == CardKind::kResident && !card.parsed) return std::string();
  return facts->jsonName;
}

std::vector<std::string> ToUtf8(const std::vector<std::string>& gbk) {
  std::vector<std::string> utf8;
  utf8.reserve(gbk.size());
  for (const std::string& text : gbk) utf8.push_back(GbkToUtf8(text));
  return utf8;
}

// Asks on the terminal; anything but y / yes is no (end of input and Ctrl-C included).
bool AskOnTerminal(const std::string& question) {
  std::fprintf(stderr, "%s [y/n] ", question.c_str());
  std::fflush(stderr);
  char line[64] = {0};
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    std::fputc('\n', stderr);
    return false;
  }
  return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace

std::string ProgramFolder() { return HostSettings::ProgramFolder(); }

std::string ModuleText(int number) {
  const sdt_texts::Message* message = sdt_texts::MessageOf(number);
  if (message == nullptr) return std::string();
  if (g_systemLanguageCode != 936 || g_enableTranslate != 0) {
    return GbkToUtf8(translateCode(kSourceKey, number, message->defaultText));
  }
  return GbkToUtf8(message->defaultText);
}

ModuleNotice IdentifyModuleNotice(const std::string& text) {
  // The notices that a verdict tells apart, by their numbers among the module's texts.
  static const ModuleNotice kNotices[] = {
      kNoticeLibrariesNotLoaded,   kNoticeSucceeded,          kNoticeCardFound,
      kNoticePhotoMessageNotSaved, kNoticeMessagesNotParsed,  kNoticeWorkingFolderBusy,
      kNoticePhotoNotFiled,        kNoticeForeign2023Refused, kNoticeCardTypeRefused,
  };
  for (ModuleNotice notice : kNotices) {
    const std::string known = ModuleText(notice);
    if (text == known || text.rfind(known + " (", 0) == 0) return notice;
  }
  return kNoticeUnknown;
}

ReadVerdict InitializationVerdict(const Status& initialized) {
  ReadFacts facts;
  facts.stage = ReadStage::kNotInitialized;
  facts.libraryNotLoaded = initialized.code() == StatusCode::kNotFound;
  return JudgeRead(facts);
}

ReaderSession::ReaderSession(SessionOptions options) : options_(std::move(options)), echo_(stderr) {
  echo_.set_enabled(options_.echo);
}

ReaderSession::~ReaderSession() {
  Terminate();
  for (int id : listenerIds_) CEventManager::Instance()->removeListener(id);
  // Unloading runs the module's registrar, which removes the reader from the device manager.
  if (module_ != nullptr) FreeLibrary(module_);
  HostSettings::SetMessageBoxHandler(nullptr);
  HostSettings::SetTraceSink(nullptr);
  if (!options_.executablePath.empty()) HostSettings::SetExecutablePath("");
  if (!traceConfigDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(traceConfigDir_ + "/" + kTraceCopyName, ignored);
    std::filesystem::remove(traceConfigDir_, ignored);
    RegisterTemporary("", "");
  }
}

int ReaderSession::OnMessageBox(int form, const std::string& gbkText, unsigned buttons) {
  RecordedMessage message;
  message.text = GbkToUtf8(gbkText);
  message.buttons = buttons;
  int answer = kIdOk;
  if (form == MessageBoxCall::kQuestion) {
    message.form = "question";
    bool yes = options_.answer == Answer::kYes;
    if (options_.answer == Answer::kAsk) {
      echo_.Flush();
      yes = AskOnTerminal(PrintableLine(message.text));
      message.asked = true;
    }
    answer = yes ? kIdYes : kIdNo;
    message.answer = yes ? "yes" : "no";
  } else {
    message.form = form == MessageBoxCall::kFailure ? "failure" : "notice";
    message.answer = "ok";
  }
  if (!message.asked) echo_.Add(message);
  current_.messages.push_back(std::move(message));
  return answer;
}

Status ReaderSession::PrepareTraceConfig() {
  // The copy starts from the configured file only when it is a regular file of a sane size,
  // as the host reads it; otherwise, as for a missing file, from nothing.
  std::string text;
  std::string refused;
  if (!host_files::ReadRegularFile(configFile_, host_files::kMaxConfigFileBytes, &text, &refused)) {
    text.clear();
    if (!refused.empty()) {
      return Status::InvalidArgument(Say(Text::kErrorCannotTrace, {configFile_, refused}));
    }
  }
  traceConfigDir_ = MakeTemporaryFolder("cardlink-trace-");
  if (traceConfigDir_.empty()) return Status::IoError(Say(Text::kErrorNoTemporaryFolder));
  std::string copy = traceConfigDir_ + "/" + kTraceCopyName;
  RegisterTemporary(copy, traceConfigDir_);
  std::ofstream out(copy, std::ios::binary);
  out << WithDebugOn(text);
  out.close();
  if (!out) return Status::IoError(Say(Text::kErrorCannotWrite, {copy}));
  HostSettings::SetDevConfigFile(options_.deviceDir, copy);
  return Status::Ok();
}

Status ReaderSession::Load() {
  HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
    return OnMessageBox(call.form, call.text, call.buttons);
  });
  // Trace lines are kept only when asked for: a device.ini with debug on must not make a
  // watch grow.
  HostSettings::SetTraceSink([this](int, const std::string& line) {
    if (!options_.trace) return;
    std::string text = GbkToUtf8(line);
    if (options_.echo) std::fprintf(stderr, "%s\n", Printable(text).c_str());
    current_.trace.push_back(std::move(text));
  });
  for (int event : {kEvent2ndRead, kEventIcCard}) {
    listenerIds_.push_back(CEventManager::Instance()->addListener(
        event, [this](int number, std::intptr_t, void* data) {
          RecordedEvent recorded;
          recorded.event = number;
          if (data != nullptr)
            recorded.data = ToUtf8(*static_cast<std::vector<std::string>*>(data));
          current_.events.push_back(std::move(recorded));
        }));
  }

  // The host library's answer to the module's GetModuleFileNameA, on POSIX.
  if (!options_.executablePath.empty()) HostSettings::SetExecutablePath(options_.executablePath);
  std::vector<IHardware*> before = CHardwareMgr::Instance()->hardwareList();
  std::string path = ProgramFolder() + "/" + kModuleFile;
  module_ = platform::LoadLibraryKeepingReason(path.c_str());
  if (module_ == nullptr) {
    return Status::NotFound(Say(Text::kErrorCannotLoadModule, {path, ExplainFailedLoad(path)}));
  }
  // The module's waits are the host's to cut short when the tool stops (platform/waits.h).
  platform::RouteModuleWaits(module_);
  if (!options_.executablePath.empty()) {
    platform::RouteModuleExecutable(module_, options_.executablePath);
  }
  // The reader that the module's registrar added.
  for (IHardware* hardware : CHardwareMgr::Instance()->hardwareList()) {
    bool known = false;
    for (IHardware* old : before) known = known || old == hardware;
    if (known) continue;
    IFunction* function = hardware->getInterface("ItfCardReaderUID");
    ItfCardReader2nd* reader = dynamic_cast<ItfCardReader2nd*>(function);
    if (reader != nullptr) {
      device_ = hardware;
      reader_ = reader;
      // A module of another build may offer no quick look: every poll of a watch then reads.
      presence_ = dynamic_cast<ItfCardPresence*>(hardware->getInterface("ItfCardPresence"));
      break;
    }
  }
  if (device_ == nullptr) return Status::NotFound(Say(Text::kErrorNoReaderRegistered, {path}));
  device_->setDeviceDir(options_.deviceDir);
  if (!options_.configFile.empty()) {
    HostSettings::SetDevConfigFile(options_.deviceDir, options_.configFile);
  }
  configFile_ = device_->getDevConfigFile(options_.deviceDir);
  return options_.trace ? PrepareTraceConfig() : Status::Ok();
}

OperationRecord ReaderSession::TakeRecord() {
  echo_.Flush();
  OperationRecord taken;
  std::swap(taken, current_);
  return taken;
}

Status ReaderSession::Initialize() {
  bool initialized = device_->initialize();
  initialization_ = TakeRecord();
  // Asked while the module holds the libraries it bound, so that nothing is loaded anew.
  simulatedLibraries_ = SimulatedReaderLibraries(ProgramFolder(), options_.deviceDir);
  if (initialized) return Status::Ok();
  // The module says only that a vendor library did not load (message 87): find out why.
  libraryProblems_ = VendorLibraryProblems(ProgramFolder(), options_.deviceDir, true);
  // The last message shown: 87 a library missing, 245 no port with a reader, 262 no device
  // identifier. A question that the operator asked not to see again is not shown anew, so an
  // attempt that shows nothing keeps the notice of the last one that did.
  if (!initialization_.messages.empty()) {
    // A question the tool answered without asking is the notice it carries: the reason names
    // no question that nobody was asked.
    const RecordedMessage& last = initialization_.messages.back();
    initializationNotice_ =
        last.form == "question" && !last.asked ? WithoutQuestion(last.text) : last.text;
  }
  std::string reason =
      initializationNotice_.empty() ? Say(Text::kReasonNotInitialised) : initializationNotice_;
  const bool libraryNotLoaded =
      !libraryProblems_.empty() || IdentifyModuleNotice(reason) == kNoticeLibrariesNotLoaded;
  return Status::Error(libraryNotLoaded ? StatusCode::kNotFound : StatusCode::kNotReady,
                       std::move(reason));
}

bool ReaderSession::SupportsCardType(int type) const {
  if (device_ == nullptr) return false;
  for (const auto& supported : device_->getSupportedCardType()) {
    if (static_cast<int>(supported.first) == type) return true;
  }
  return false;
}

ReadOutcome ReaderSession::Read(const ReadRequest& request) {
  ReadOutcome outcome;
  std::vector<std::string> out;
  // The module parses on this thread: the host's record of the last parsed card is this read's.
  ClearLastParsedCard();
  outcome.result = reader_->readCard(out, static_cast<HW_CARD_TYPE>(request.type),
                                     request.promptError, request.readSN);
  outcome.fields = ToUtf8(out);
  const ParsedCard card = LastParsedCard();
  outcome.cardType = CardTypeName(card);
  if (outcome.result && card.parsed) {
    for (const auto& field : card.fields) {
      outcome.card.emplace_back(field.first, GbkToUtf8(field.second));
    }
  }
  const std::string headFileName = GbkToUtf8(reader_->getHeadFileName());
  outcome.record = TakeRecord();
  ReadFacts facts;
  facts.result = outcome.result;
  facts.type = request.type;
  facts.typeSupported = SupportsCardType(request.type);
  if (!facts.typeSupported) {
    facts.typeUnsupportedText = ModuleText(sdt_texts::kCardTypeUnsupported.number);
  }
  facts.openinif = sdt_config::ReadInt(sdt_config::kOpeninif, configFile_);
  facts.port = device_->port;
  facts.recordRead = !out.empty();
  for (const RecordedEvent& event : outcome.record.events) {
    if (event.event == kEventIcCard && event.data.size() > kNumberPlace) {
      facts.icCardRead = true;
      facts.icNumber = event.data[kNumberPlace];
    }
  }
  for (const RecordedMessage& message : outcome.record.messages) {
    if (message.form == "failure") facts.failureNotice = message.text;
  }
  if (!facts.failureNotice.empty()) {
    facts.failureNumber = IdentifyModuleNotice(facts.failureNotice);
  }
  // The host's parser ran on this thread for this read: the card's messages were read. The
  // working files say nothing of this read, since another process's reads write them too.
  facts.cardParsed = card.parsed;
  if (facts.cardParsed && !outcome.result) {
    for (const std::string& problem :
         VendorLibraryProblems(ProgramFolder(), options_.deviceDir, false)) {
      if (problem.rfind("WltRS.dll", 0) == 0) facts.decoderProblem = problem;
    }
  }
  facts.headFileName = headFileName;
  ReadVerdict verdict = JudgeRead(facts);
  if (verdict.folderMayExplain) {
    const std::string number =
        outcome.fields.size() > kNumberPlace ? outcome.fields[kNumberPlace] : std::string();
    ExplainByWorkingFolder(DiagnoseWorkingFolder(verdict.folderStep, LookAtWorkingFolder(number)),
                           &verdict);
  }
  outcome.kind = verdict.kind;
  outcome.code = verdict.code;
  outcome.reason = verdict.reason;
  outcome.exitCode = verdict.exitCode;
  outcome.lastError = verdict.lastError;
  outcome.reasonSaysCardRead = verdict.reasonSaysCardRead;
  outcome.headFile = verdict.headFileIsThisRead ? headFileName : std::string();
  outcome.photoError = verdict.photoError;
  outcome.workingFolder = verdict.workingFolder;
  if (outcome.kind == ReadKind::kIcCard) outcome.icNumber = facts.icNumber;
  return outcome;
}

CardProbe ReaderSession::Probe() {
  CardProbe probe;
  if (presence_ == nullptr) return probe;
  probe.result = presence_->probeCard(probe.chip, &probe.code);
  return probe;
}

void ReaderSession::Terminate() {
  if (device_ != nullptr && device_->isInitialized()) {
    device_->terminate();
    TakeRecord();
  }
}

std::string ReaderSession::ModuleVersion() const {
  if (module_ == nullptr) return std::string();
  // getVer_sdt is exported as a C++ function, std::string getVer_sdt(); GetProcAddress needs
  // its mangled name (GCC's, on Linux and MinGW alike): with the C++11 string ABI the return
  // type adds the tag B5cxx11, without it the name is _Z10getVer_sdtv.
  using VersionFunction = std::string (*)();
  FARPROC symbol = GetProcAddress(module_, "_Z10getVer_sdtB5cxx11v");
  if (symbol == nullptr) symbol = GetProcAddress(module_, "_Z10getVer_sdtv");
  if (symbol == nullptr) return std::string();
  return GbkToUtf8(reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(symbol))());
}

}  // namespace cardlink
