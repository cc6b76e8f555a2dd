// Placeholder implementations of the host services, to be replaced service by service.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/hardware.h"
#include "host/host_settings.h"
#include "host/person_info.h"
#include "host/sync_com.h"
#include "host/utility.h"

// Gives host services fixed, inert answers, so that callers link and run without devices, settings
// files or logs. Setters drop their arguments, so a value set here never changes a later answer;
// serial calls report failure, while text conversion and translation hand their input back. The
// only objects that last between calls are the log pool and the event manager, each built on first
// use.
std::string IHardware::getDevConfigFile(const std::string& dir) const {
  // With ProgramFolder() fixed at ".", a dir of "reader" gives "./hardware/reader/device.ini".
  return HostSettings::ProgramFolder() + "/hardware/" + dir + "/device.ini";
}

// Section, key and file are ignored. A negative default wraps in the cast: -1 comes back as the
// largest unsigned value.
unsigned int pnxGetPrivateProfileInt(const char*, const char*, int defaultValue, const char*) {
  return static_cast<unsigned int>(defaultValue);
}
unsigned long pnxGetPrivateProfileString(const char*, const char*, const char* defaultValue,
                                         char* buffer, unsigned long size, const char*) {
  // Must come first: with no room even for a terminator, strlen below would read a buffer that was
  // never written.
  if (size == 0) return 0;
  std::snprintf(buffer, size, "%s", defaultValue ? defaultValue : "");
  // Counts what was stored, not the full default: size 4 with "COM10" stores "COM" and returns 3.
  return std::strlen(buffer);
}

int g_systemLanguageCode = 936;
int g_enableTranslate = 0;
std::string translateCode(const std::string&, int, const std::string& text) { return text; }

int DebugTrace(int, const char*, ...) { return 0; }
unsigned getThreadBizId() { return 0; }
void setThreadBizId(unsigned) {}

int AllMessageBox(const std::string&, unsigned, unsigned) { return 1; }
int AllMessageBox(int, const std::string&, unsigned, unsigned) { return 7; }

int pnxMoveFile(const std::string&, const std::string&, bool) { return 0; }

std::string RQString::Format(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // Bounded by the buffer: at most 4095 characters survive, and longer text is cut without notice.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}
std::string RQString::GetTimeString(const char*, bool) { return "00:00:00"; }
std::string RQString::GetDirectory(const std::string& path) {
  // Either separator counts, whichever comes last: "a/b\c" gives "a/b". A bare name and "/x" both
  // give an empty string.
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

RQLoggerBase::~RQLoggerBase() = default;
void RQLoggerBase::open(int, int, const char*, int) {}
std::ostream& RQLoggerBase::write(const char* text) { return text_ << text; }
void RQLoggerBase::commit() {}
RQLogPool* RQLogPool::Instance() {
  static RQLogPool pool;
  return &pool;
}
// Nothing is pooled: each call makes a new logger, which lives until it is passed to FreeLogger.
RQLoggerBase& RQLogPool::AllocLogger() { return *new RQLoggerBase(); }
void RQLogPool::FreeLogger(RQLoggerBase* logger) { delete logger; }

CEventManager* CEventManager::Instance() {
  static CEventManager manager;
  return &manager;
}
int CEventManager::addListener(int, Listener) { return 0; }
void CEventManager::removeListener(int) {}
int CEventManager::notify(int, std::intptr_t, void*) { return 0; }

RQSyncCom::RQSyncCom() : fd_(-1) {}
RQSyncCom::~RQSyncCom() = default;
int RQSyncCom::open(int, int, int, int, int) { return -1; }
int RQSyncCom::send(const unsigned char*, unsigned) { return -1; }
int RQSyncCom::recv(unsigned char*, unsigned) { return -1; }
int RQSyncCom::close() { return 0; }
std::string RQSyncCom::DevicePath(int) { return std::string(); }

// Zeroing the whole object is valid only while its members are plain data; a std::string member or
// a virtual method would be corrupted.
PERSONINFOA::PERSONINFOA() { std::memset(this, 0, sizeof *this); }
void PERSONINFOA::toLocal() {}
int Parse2ndMsg(PERSONINFOA*, const unsigned char*, int, const unsigned char*, int,
                const unsigned char*, int, int) {
  return -1;
}
std::string getCardName(HW_CARD_TYPE) { return std::string(); }

namespace HostSettings {
void SetProgramFolder(const std::string&) {}
std::string ProgramFolder() { return "."; }
void SetDevConfigFile(const std::string&, const std::string&) {}
void SetMessageBoxHandler(MessageBoxHandler) {}
void SetDefaultAnswer(int) {}
void SetTraceSink(TraceSink) {}
void SetTraceFile(const std::string&) {}
void SetLogSink(LogSink) {}
void SetLogFile(const std::string&) {}
bool SetTranslationCatalogue(const std::string&) { return false; }
void SetTranslateObserver(TranslateObserver) {}
void SetSerialDevice(int, const std::string&) {}
void ResetAll() {}
}  // namespace HostSettings

std::string GbkToUtf8(const std::string& gbk) { return gbk; }
std::string Utf8ToGbk(const std::string& utf8) { return utf8; }
