// The tool's host side: loading the module, the recording seams and the reader's calls.
#include "tools/reader_session.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "host/host_settings.h"
#include "host/person_info.h"
#include "host/utility.h"
#include "platform/library_load.h"
#include "tools/load_diagnosis.h"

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

// The name of a parsed card's type in the tool's documents.
std::string CardTypeName(const ParsedCard& card) {
  switch (card.kind) {
    case CardKind::kResident:
      return card.parsed ? "resident" : "";
    case CardKind::kHkMoTwPermit:
      return "hkmo-tw-permit";
    case CardKind::kForeign2017:
      return "foreign-2017";
    case CardKind::kForeign2023:
      return "foreign-2023";
    default:
      return card.cardType;
  }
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

// `text` with [common] debug=1: an existing debug line of that section is replaced, else the
// line is added to the section, or the section to the end.
std::string WithDebugOn(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  bool inCommon = false;
  bool done = false;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto trimmed = [](const std::string& s) {
    size_t begin = s.find_first_not_of(" \t\r");
    size_t end = s.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
  };
  while (std::getline(in, line)) {
    std::string t = trimmed(line);
    if (!t.empty() && t[0] == '[') {
      if (inCommon && !done) {
        out << "debug=1\n";
        done = true;
      }
      inCommon = lower(t) == "[common]";
    } else if (inCommon && !done) {
      size_t eq = t.find('=');
      if (eq != std::string::npos && lower(trimmed(t.substr(0, eq))) == "debug") {
        out << "debug=1\n";
        done = true;
        continue;
      }
    }
    out << line << '\n';
  }
  if (!done) out << (inCommon ? "" : "[common]\n") << "debug=1\n";
  return out.str();
}

// A new folder of our own under the temporary folder; empty if none could be made.
std::string MakeTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = base / (prefix + std::to_string(random()));
    // create_directory is false, not an error, when the folder exists already: never shared.
    if (std::filesystem::create_directory(folder, error)) return folder.string();
  }
  return std::string();
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH * 4] = {0};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return ".";
  std::string full(path, length);
  size_t slash = full.find_last_of("/\\");
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
}

std::string ReadFailedText() {
  const std::string defaultText =
      Utf8ToGbk("二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！");
  if (g_systemLanguageCode != 936 || g_enableTranslate != 0) {
    return GbkToUtf8(translateCode(kSourceKey, 489, defaultText));
  }
  return GbkToUtf8(defaultText);
}

ReaderSession::ReaderSession(SessionOptions options) : options_(std::move(options)) {}

ReaderSession::~ReaderSession() {
  Terminate();
  for (int id : listenerIds_) CEventManager::Instance()->removeListener(id);
  // Unloading runs the module's registrar, which removes the reader from the device manager.
  if (module_ != nullptr) FreeLibrary(module_);
  HostSettings::SetMessageBoxHandler(nullptr);
  HostSettings::SetTraceSink(nullptr);
  if (!traceConfigDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(traceConfigDir_ + "/device.ini", ignored);
    std::filesystem::remove(traceConfigDir_, ignored);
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
      yes = AskOnTerminal(message.text);
    } else if (options_.echo) {
      std::fprintf(stderr, "[question] %s\n[answer] %s\n", message.text.c_str(),
                   yes ? "yes" : "no");
    }
    answer = yes ? kIdYes : kIdNo;
    message.answer = yes ? "yes" : "no";
  } else {
    message.form = form == MessageBoxCall::kFailure ? "failure" : "notice";
    message.answer = "ok";
    if (options_.echo) {
      std::fprintf(stderr, "[%s] %s\n", message.form.c_str(), message.text.c_str());
    }
  }
  messages_.push_back(std::move(message));
  return answer;
}

bool ReaderSession::PrepareTraceConfig() {
  std::string text;
  {
    std::ifstream in(configFile_, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    text = content.str();
  }
  traceConfigDir_ = MakeTemporaryFolder("cardlink-trace-");
  if (traceConfigDir_.empty()) {
    error_ = "cannot make a temporary folder for the traced configuration";
    return false;
  }
  std::string copy = traceConfigDir_ + "/device.ini";
  std::ofstream out(copy, std::ios::binary);
  out << WithDebugOn(text);
  if (!out) {
    error_ = "cannot write " + copy;
    return false;
  }
  HostSettings::SetDevConfigFile(options_.deviceDir, copy);
  return true;
}

bool ReaderSession::Load() {
  HostSettings::SetMessageBoxHandler([this](const MessageBoxCall& call) {
    return OnMessageBox(call.form, call.text, call.buttons);
  });
  HostSettings::SetTraceSink([this](int, const std::string& line) {
    std::string text = GbkToUtf8(line);
    if (options_.trace && options_.echo) std::fprintf(stderr, "%s\n", text.c_str());
    traceLines_.push_back(std::move(text));
  });
  for (int event : {kEvent2ndRead, kEventIcCard}) {
    listenerIds_.push_back(CEventManager::Instance()->addListener(
        event, [this](int number, std::intptr_t, void* data) {
          RecordedEvent recorded;
          recorded.event = number;
          if (data != nullptr)
            recorded.data = ToUtf8(*static_cast<std::vector<std::string>*>(data));
          events_.push_back(std::move(recorded));
        }));
  }

  std::vector<IHardware*> before = CHardwareMgr::Instance()->hardwareList();
  std::string path = ProgramFolder() + "/" + kModuleFile;
  module_ = platform::LoadLibraryKeepingReason(path.c_str());
  if (module_ == nullptr) {
    error_ = "cannot load the plug-in module " + path + ": " + ExplainFailedLoad(path);
    return false;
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
      break;
    }
  }
  if (device_ == nullptr) {
    error_ = "the plug-in module " + path + " registered no card reader";
    return false;
  }
  device_->setDeviceDir(options_.deviceDir);
  if (!options_.configFile.empty()) {
    HostSettings::SetDevConfigFile(options_.deviceDir, options_.configFile);
  }
  configFile_ = device_->getDevConfigFile(options_.deviceDir);
  if (options_.trace && !PrepareTraceConfig()) return false;
  return true;
}

bool ReaderSession::Initialize() {
  size_t first = messages_.size();
  if (device_->initialize()) return true;
  error_ = ReasonSince(first);
  if (error_.empty()) error_ = "the reader could not be initialised";
  // The module says only that a vendor library did not load (message 87): find out why.
  libraryProblems_ = VendorLibraryProblems(ProgramFolder(), options_.deviceDir, true);
  return false;
}

ReadOutcome ReaderSession::Read(int type, bool promptError, int readSN) {
  ReadOutcome outcome;
  outcome.firstMessage = messages_.size();
  outcome.firstEvent = events_.size();
  std::vector<std::string> out;
  // The module parses on this thread: the host's record of the last parsed card is this read's.
  ClearLastParsedCard();
  outcome.result = reader_->readCard(out, static_cast<HW_CARD_TYPE>(type), promptError, readSN);
  outcome.fields = ToUtf8(out);
  const ParsedCard card = LastParsedCard();
  outcome.cardType = CardTypeName(card);
  if (outcome.result && card.parsed) {
    for (const auto& field : card.fields) {
      outcome.card.emplace_back(field.first, GbkToUtf8(field.second));
    }
  }
  outcome.headFile = GbkToUtf8(reader_->getHeadFileName());
  if (!out.empty() && outcome.headFile.empty()) {
    // The module names a photo only when this read filed one; the reason is the failure notice
    // it showed for the unfiled photo.
    std::string failure;
    for (size_t i = outcome.firstMessage; i < messages_.size(); ++i) {
      if (messages_[i].form == "failure") failure = messages_[i].text;
    }
    outcome.photoError = !failure.empty() ? failure : "no photo was filed";
  }
  if (!outcome.result) {
    // The module's last result is not public: the reason is the failure notice it showed,
    // else its own closing notice (419, 489, 553 with promptError), else the text of 489.
    std::string failure;
    std::string any;
    for (size_t i = outcome.firstMessage; i < messages_.size(); ++i) {
      if (messages_[i].form == "failure") failure = messages_[i].text;
      if (messages_[i].form != "question") any = messages_[i].text;
    }
    outcome.lastError = !failure.empty() ? failure : !any.empty() ? any : ReadFailedText();
  }
  return outcome;
}

void ReaderSession::Terminate() {
  if (device_ != nullptr && device_->isInitialized()) device_->terminate();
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

void ReaderSession::ClearRecords() {
  messages_.clear();
  events_.clear();
  traceLines_.clear();
}

std::string ReaderSession::ReasonSince(size_t firstMessage) const {
  return firstMessage < messages_.size() ? messages_.back().text : std::string();
}

}  // namespace cardlink
