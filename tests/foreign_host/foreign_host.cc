// The foreign host's definitions of every host interface the module imports, from the installed
// headers' declarations (foreign_host.h says how it differs from our host).
#include "foreign_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cards/card_kinds.h"
#include "host/hardware.h"
#include "host/person_info.h"
#include "host/sync_com.h"
#include "host/utility.h"

// ---- What the host saw ----

namespace foreign {
namespace {

struct Seen {
  std::mutex mutex;
  std::string programPath = "/nonexistent/foreign_host";
  std::map<std::string, int> calls;
  std::vector<Box> boxes;
  std::vector<std::string> profileFiles;
  std::vector<std::string> libraryPaths;
  std::vector<std::string> moves;
  std::vector<LogEntry> log;
  std::vector<std::string> trace;
  std::map<int, std::string> serialDevices;
};

Seen& State() {
  static Seen* seen = new Seen();
  return *seen;
}

void Count(const std::string& name) {
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().calls[name];
}

template <typename T>
void Record(std::vector<T>& list, const T& entry) {
  std::lock_guard<std::mutex> lock(State().mutex);
  list.push_back(entry);
}

template <typename T>
std::vector<T> Copy(const std::vector<T>& list) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return list;
}

std::string Convert(const char* to, const char* from, const char* bytes, size_t length) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out(length * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  char* at = &out[0];
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &at, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A character without a form in the target: '?' for it.
    *at++ = '?';
    --outLeft;
    in += std::min<size_t>(inLeft, std::strcmp(from, "UCS-2LE") == 0 ? 2 : 1);
    inLeft -= std::min<size_t>(inLeft, std::strcmp(from, "UCS-2LE") == 0 ? 2 : 1);
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The host's own path form: '/' for the '\\' that the module writes.
std::string Local(const std::string& path) {
  std::string local = path;
  std::replace(local.begin(), local.end(), '\\', '/');
  return local;
}

}  // namespace

void SetProgramPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().programPath = path;
}

std::string ProgramFolder() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return std::filesystem::path(State().programPath).parent_path().string();
}

int Calls(const std::string& name) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto found = State().calls.find(name);
  return found == State().calls.end() ? 0 : found->second;
}

std::vector<Box> Boxes() { return Copy(State().boxes); }
std::vector<std::string> ProfileFiles() { return Copy(State().profileFiles); }
std::vector<std::string> LibraryPaths() { return Copy(State().libraryPaths); }
std::vector<std::string> Moves() { return Copy(State().moves); }
std::vector<LogEntry> Log() { return Copy(State().log); }
std::vector<std::string> Trace() { return Copy(State().trace); }

std::string Gbk(const std::string& utf8) {
  return Convert("GBK", "UTF-8", utf8.data(), utf8.size());
}
std::string Utf8(const std::string& gbk) { return Convert("UTF-8", "GBK", gbk.data(), gbk.size()); }

}  // namespace foreign

using foreign::Count;
using foreign::Record;
using foreign::State;

// ---- Platform functions: the Windows API subset, as this host provides it ----

extern "C" {

std::uint32_t GetModuleFileNameA(void* module, char* buffer, std::uint32_t size) {
  Count("GetModuleFileNameA");
  if (module != nullptr || buffer == nullptr || size == 0) return 0;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    path = State().programPath;
  }
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), copied);
  buffer[copied] = '\0';
  return static_cast<std::uint32_t>(copied);
}

void* LoadLibraryA(const char* path) {
  Count("LoadLibraryA");
  Record(State().libraryPaths, std::string(path));
  return dlopen(foreign::Local(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

using Procedure = int (*)();
Procedure GetProcAddress(void* module, const char* name) {
  return reinterpret_cast<Procedure>(dlsym(module, name));
}

int FreeLibrary(void* module) { return dlclose(module) == 0 ? 1 : 0; }

void Sleep(std::uint32_t milliseconds) {
  struct timespec wait = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

// The simulated reader's seam for its virtual serial reader (a library looks it up by this
// name): which device this host's RQSyncCom opens for the port.
void cardhost_SetSerialDevice(int port, const char* path) {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (path == nullptr || *path == '\0') {
    State().serialDevices.erase(port);
  } else {
    State().serialDevices[port] = path;
  }
}

}  // extern "C"

// ---- Device classes ----

IAny::~IAny() = default;
IFunction::~IFunction() = default;
ItfCardReaderUID::~ItfCardReaderUID() = default;
ItfCardReader2nd::~ItfCardReader2nd() = default;
std::string ItfCardReader2nd::readUID(std::vector<std::string>&, char*) { return "none"; }
IInterfaceContainer::~IInterfaceContainer() = default;

void IInterfaceContainer::addFuncInfo(IFunction* function) {
  Count("addFuncInfo");
  functions_.push_back(function);
}

void IInterfaceContainer::removeFuncInfo(IFunction* function) {
  Count("removeFuncInfo");
  functions_.erase(std::remove(functions_.begin(), functions_.end(), function), functions_.end());
}

IHardware::IHardware() : port(0), initialized_(false), configPort_(-1) {}
IHardware::~IHardware() = default;

bool IHardware::initialize() {
  Count("initialize");
  initialized_ = initialize_impl();
  return initialized_;
}

void IHardware::terminate() {
  Count("terminate");
  terminate_impl();
}

bool IHardware::isInitialized() { return initialized_; }
void IHardware::setInitialized(bool initialized) { initialized_ = initialized; }
std::string IHardware::getDeviceDir() { return m_deviceDir; }

bool IHardware::setDeviceDir(const std::string& dir) {
  m_deviceDir = dir;
  return true;
}

std::string IHardware::getDevConfigFile(const std::string& dir) {
  return foreign::ProgramFolder() + "\\hardware\\" + dir + "\\device.ini";
}

void IHardware::setConfigPort(int port) { configPort_ = port; }
int IHardware::getConfigPort() const { return configPort_; }

// The map is this host's to guard: the health check reads and writes it beside a read.
void IHardware::addInfo(const std::string& key, const std::string& value) {
  Count("addInfo");
  std::lock_guard<std::mutex> lock(infoMutex_);
  m_info[key] = value;
}

std::string IHardware::getInfo(const std::string& key, const std::string& defaultValue) {
  Count("getInfo");
  std::lock_guard<std::mutex> lock(infoMutex_);
  auto found = m_info.find(key);
  return found == m_info.end() ? defaultValue : found->second;
}

void IHardware::UpdateLastSuccessTime(ACE_Time_Value* when) {
  Count("UpdateLastSuccessTime");
  std::lock_guard<std::mutex> lock(infoMutex_);
  lastSuccess_ = when != nullptr ? *when : ACE_Time_Value(std::time(nullptr));
}

IHardwareImpl::~IHardwareImpl() = default;

int IHardwareImpl::getInterface(const std::string& name, std::list<IFunction*>& found) {
  int added = 0;
  for (IFunction* function : functions_) {
    if (name == "ItfCardReaderUID" && dynamic_cast<ItfCardReaderUID*>(function) != nullptr) {
      found.push_back(function);
      ++added;
    }
  }
  return added;
}

IFunction* IHardwareImpl::getInterface(const std::string& name) {
  Count("getInterface");
  std::list<IFunction*> found;
  return getInterface(name, found) > 0 ? found.front() : nullptr;
}

int IHardwareImpl::repair() { return -1; }
int IHardwareImpl::beep(int) { return -1; }

CHardwareMgr* CHardwareMgr::Instance() {
  static CHardwareMgr* manager = new CHardwareMgr();
  return manager;
}

int CHardwareMgr::addHardware(IHardware* hardware) {
  Count("addHardware");
  std::lock_guard<std::mutex> lock(mutex_);
  hardware_.push_back(hardware);
  return static_cast<int>(hardware_.size());
}

int CHardwareMgr::removeHardware(IHardware* hardware) {
  Count("removeHardware");
  std::lock_guard<std::mutex> lock(mutex_);
  hardware_.erase(std::remove(hardware_.begin(), hardware_.end(), hardware), hardware_.end());
  return static_cast<int>(hardware_.size());
}

std::vector<IHardware*> CHardwareMgr::hardwareList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hardware_;
}

bool CHardwareMgr::isComUsed(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedCom_.count(port) != 0;
}

bool CHardwareMgr::isUsbUsed(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedUsb_.count(port) != 0;
}

bool CHardwareMgr::setComUsed(int port, bool used) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (used) return usedCom_.insert(port).second;
  return usedCom_.erase(port) != 0;
}

bool CHardwareMgr::setUsbUsed(int port, bool used) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (used) return usedUsb_.insert(port).second;
  return usedUsb_.erase(port) != 0;
}

// ---- The identity record and its parser ----

PERSONINFOA::PERSONINFOA() { std::memset(this, 0, sizeof *this); }

// The parser already gave GBK: nothing to convert.
void PERSONINFOA::toLocal() { Count("PERSONINFOA::toLocal"); }

namespace {

// The text of a UCS-2LE field of the text message in GBK, its trailing blanks removed.
std::string FieldText(const unsigned char* message, int length, card_kinds::TextField field) {
  if (field.bytes == 0 || static_cast<int>(field.offset + field.bytes) > length) return "";
  unsigned end = field.bytes;
  while (end >= 2 &&
         ((message[field.offset + end - 2] == ' ' || message[field.offset + end - 2] == 0) &&
          message[field.offset + end - 1] == 0)) {
    end -= 2;
  }
  return foreign::Convert("GBK", "UCS-2LE", reinterpret_cast<const char*>(message + field.offset),
                          end);
}

void Store(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::string SexText(const std::string& code) {
  if (code == "1") return foreign::Gbk("男");
  if (code == "2") return foreign::Gbk("女");
  return code;
}

std::string NationText(const std::string& code) {
  static const std::map<std::string, const char*> kNations = {
      {"01", "汉"}, {"02", "蒙古"}, {"03", "回"}, {"04", "藏"}, {"05", "维吾尔"}, {"06", "苗"}};
  auto found = kNations.find(code);
  return found == kNations.end() ? code : foreign::Gbk(found->second);
}

}  // namespace

int Parse2ndMsg(PERSONINFOA* info, const unsigned char* text, int textLength,
                const unsigned char* additional, int additionalLength, const unsigned char*, int,
                int) {
  Count("Parse2ndMsg");
  if (info == nullptr || text == nullptr) return -1;
  CardKind kind = CardKind::kResident;
  if (textLength >= 250) {
    const char type = static_cast<char>(text[card_kinds::kCardTypeOffset]);
    if (type == 'J') kind = CardKind::kHkMoTwPermit;
    if (type == 'I') kind = CardKind::kForeign2017;
    if (type != ' ' && type != '\0' && type != 'J' && type != 'I') return -1;
  }
  const card_kinds::CardKindFacts* facts = card_kinds::FactsOf(kind);
  using card_kinds::ReadString;
  auto field = [&](ReadString string) {
    return FieldText(text, textLength,
                     card_kinds::PlaceOf(card_kinds::FieldFilling(*facts, string)));
  };
  Store(info->name, sizeof info->name, field(ReadString::kName));
  Store(info->sex, sizeof info->sex, SexText(field(ReadString::kSex)));
  Store(info->nation, sizeof info->nation, NationText(field(ReadString::kNation)));
  Store(info->birthday, sizeof info->birthday, field(ReadString::kBirthDate));
  Store(info->address, sizeof info->address, field(ReadString::kAddress));
  Store(info->cardId, sizeof info->cardId, field(ReadString::kNumber));
  Store(info->police, sizeof info->police, field(ReadString::kAuthority));
  Store(info->validStart, sizeof info->validStart, field(ReadString::kValidStart));
  Store(info->validEnd, sizeof info->validEnd, field(ReadString::kValidEnd));
  if (additional != nullptr && additionalLength >= 70) {
    Store(info->newestAddress, sizeof info->newestAddress,
          FieldText(additional, additionalLength, {0, 70}));
  }
  return 0;
}

std::string getCardName(HW_CARD_TYPE type) {
  return type == HW_CARD_2ND_ID ? foreign::Gbk("二代身份证") : std::string();
}

// ---- Utility services ----

namespace {

// A small INI reader of this host: "[section]" and "key=value" lines, names without regard to
// case, values trimmed. Empty when the file, section or key is missing.
bool ProfileValue(const char* section, const char* key, const char* file, std::string* value) {
  Record(State().profileFiles, std::string(file != nullptr ? file : ""));
  if (file == nullptr || section == nullptr || key == nullptr) return false;
  std::ifstream in(foreign::Local(file));
  std::string line;
  bool inSection = false;
  auto same = [](std::string a, std::string b) {
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    return a == b;
  };
  auto trim = [](std::string text) {
    const size_t first = text.find_first_not_of(" \t\r");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      inSection = same(trim(line.substr(1, line.find(']') - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    if (inSection && equals != std::string::npos && same(trim(line.substr(0, equals)), key)) {
      *value = trim(line.substr(equals + 1));
      return !value->empty();
    }
  }
  return false;
}

}  // namespace

unsigned int pnxGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                     const char* file) {
  std::string value;
  if (!ProfileValue(section, key, file, &value)) return static_cast<unsigned int>(defaultValue);
  return static_cast<unsigned int>(std::atoi(value.c_str()));
}

unsigned long pnxGetPrivateProfileString(const char* section, const char* key,
                                         const char* defaultValue, char* buffer, unsigned long size,
                                         const char* file) {
  std::string value;
  if (!ProfileValue(section, key, file, &value))
    value = defaultValue != nullptr ? defaultValue : "";
  if (buffer == nullptr || size == 0) return 0;
  const size_t copied = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), copied);
  buffer[copied] = '\0';
  return copied;
}

int g_systemLanguageCode = 936;
int g_enableTranslate = 0;

std::string translateCode(const std::string&, int, const std::string& text) {
  Count("translateCode");
  return text;
}

int DebugTrace(int, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Record(State().trace, std::string(line));
  return 0;
}

unsigned getThreadBizId() { return 77; }

int AllMessageBox(const std::string& text, unsigned buttons, unsigned) {
  Record(State().boxes, foreign::Box{0, text, buttons});
  return 1;
}

int AllMessageBox(int kind, const std::string& text, unsigned buttons, unsigned) {
  Record(State().boxes, foreign::Box{kind, text, buttons});
  return 7;
}

int pnxMoveFile(const std::string& from, const std::string& to, bool) {
  Count("pnxMoveFile");
  Record(State().moves, from + " -> " + to);
  const std::filesystem::path destination(foreign::Local(to));
  std::error_code ignored;
  if (destination.has_parent_path()) {
    std::filesystem::create_directories(destination.parent_path(), ignored);
  }
  std::filesystem::rename(foreign::Local(from), destination, ignored);
  return 1;
}

std::string RQString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string RQString::GetTimeString(const char* format, bool local) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  if (local) {
    localtime_r(&now, &parts);
  } else {
    gmtime_r(&now, &parts);
  }
  char text[128] = {0};
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

std::string RQString::GetDirectory(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last);
}

RQLoggerBase::~RQLoggerBase() = default;

void RQLoggerBase::open(int category, int level, const char* sourceKey, int line) {
  category_ = category;
  level_ = level;
  sourceKey_ = sourceKey != nullptr ? sourceKey : "";
  line_ = line;
  text_.str(std::string());
}

std::ostream& RQLoggerBase::write(const char* text) {
  text_ << text;
  return text_;
}

void RQLoggerBase::commit() {
  Record(State().log, foreign::LogEntry{category_, level_, sourceKey_, line_, text_.str()});
}

RQLogPool* RQLogPool::Instance() {
  static RQLogPool* pool = new RQLogPool();
  return pool;
}

RQLoggerBase& RQLogPool::AllocLogger() {
  Count("AllocLogger");
  return *new RQLoggerBase();
}

void RQLogPool::FreeLogger(RQLoggerBase* logger) {
  Count("FreeLogger");
  delete logger;
}

namespace {

struct Listeners {
  std::mutex mutex;
  int next = 1;
  std::map<int, std::pair<int, CEventManager::Listener>> byId;
};

Listeners& EventListeners() {
  static Listeners* listeners = new Listeners();
  return *listeners;
}

}  // namespace

CEventManager* CEventManager::Instance() {
  static CEventManager* manager = new CEventManager();
  return manager;
}

int CEventManager::addListener(int event, Listener listener) {
  Listeners& listeners = EventListeners();
  std::lock_guard<std::mutex> lock(listeners.mutex);
  listeners.byId[listeners.next] = {event, std::move(listener)};
  return listeners.next++;
}

void CEventManager::removeListener(int id) {
  Listeners& listeners = EventListeners();
  std::lock_guard<std::mutex> lock(listeners.mutex);
  listeners.byId.erase(id);
}

// A host built without it shows a module's load failing on a missing interface
// (foreign_host_lacking_test.cc).
#if !defined(FOREIGN_HOST_WITHOUT_NOTIFY)
int CEventManager::notify(int event, std::intptr_t param, void* data) {
  Count("notify");
  std::vector<Listener> toRun;
  {
    Listeners& listeners = EventListeners();
    std::lock_guard<std::mutex> lock(listeners.mutex);
    for (auto& [id, entry] : listeners.byId) {
      if (entry.first == event) toRun.push_back(entry.second);
    }
  }
  for (Listener& listener : toRun) listener(event, param, data);
  return static_cast<int>(toRun.size());
}
#endif

// ---- The serial port ----

RQSyncCom::RQSyncCom() : fd_(-1) {}
RQSyncCom::~RQSyncCom() { close(); }

int RQSyncCom::open(int port, int baud, int, int, int) {
  Count("RQSyncCom::open");
  std::string device;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    auto found = State().serialDevices.find(port);
    if (found != State().serialDevices.end()) device = found->second;
  }
  if (device.empty()) {
    device = port > 1000 ? "/dev/ttyUSB" + std::to_string(port - 1001)
                         : "/dev/ttyS" + std::to_string(port - 1);
  }
  close();
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return -1;
  struct termios line {};
  if (tcgetattr(fd_, &line) == 0) {
    cfmakeraw(&line);
    cfsetspeed(&line, baud == 9600 ? B9600 : B115200);
    tcsetattr(fd_, TCSANOW, &line);
  }
  return 0;
}

int RQSyncCom::send(const unsigned char* bytes, unsigned length) {
  if (fd_ < 0) return -1;
  unsigned sent = 0;
  while (sent < length) {
    const ssize_t written = ::write(fd_, bytes + sent, length - sent);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return -1;
    sent += static_cast<unsigned>(written);
  }
  return static_cast<int>(sent);
}

// Waits at most a second for the first byte, then takes bytes until the line is quiet for
// 100 ms or the buffer is full.
int RQSyncCom::recv(unsigned char* buffer, unsigned size) {
  if (fd_ < 0) return -1;
  unsigned received = 0;
  int wait = 1000;
  while (received < size) {
    struct pollfd ready = {fd_, POLLIN, 0};
    if (poll(&ready, 1, wait) <= 0) break;
    const ssize_t got = ::read(fd_, buffer + received, size - received);
    if (got <= 0) break;
    received += static_cast<unsigned>(got);
    wait = 100;
  }
  return static_cast<int>(received);
}

int RQSyncCom::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return 0;
}
