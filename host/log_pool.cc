// The host log: loggers from the pool build one record each and hand it to the log sink, or
// append it to the log file as one line:
//   <local time %Y-%m-%d %H:%M:%S> [<category>/<level>] <source key>:<line> <text>
// with the text's line ends turned into blanks and trailing blanks dropped.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/utility.h"

namespace {

struct LogState {
  std::mutex mutex;
  HostSettings::LogSink sink;
  std::string path;
  std::set<RQLoggerBase*> live;  // loggers handed out and not yet given back
};

LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

std::string FileLine(const LogRecord& record) {
  std::string text = record.text;
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return RQString::GetTimeString("%Y-%m-%d %H:%M:%S", true) +
         RQString::Format(" [%d/%d] %s:%d ", record.category, record.level,
                          record.sourceKey.c_str(), record.line) +
         text;
}

}  // namespace

namespace host_internal {
void ResetLogState() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sink = nullptr;
  state.path.clear();
}
}  // namespace host_internal

void HostSettings::SetLogSink(LogSink sink) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sink = std::move(sink);
}

void HostSettings::SetLogFile(const std::string& path) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.path = path;
}

RQLoggerBase::~RQLoggerBase() = default;

void RQLoggerBase::open(int category, int level, const char* sourceKey, int line) {
  category_ = category;
  level_ = level;
  sourceKey_ = sourceKey != nullptr ? sourceKey : "";
  line_ = line;
  text_.str(std::string());
  text_.clear();
}

std::ostream& RQLoggerBase::write(const char* text) {
  if (text != nullptr) text_ << text;
  return text_;
}

void RQLoggerBase::commit() {
  LogRecord record{category_, level_, sourceKey_, line_, text_.str()};
  text_.str(std::string());
  text_.clear();
  LogState& state = State();
  HostSettings::LogSink sink;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.sink) {
      if (state.path.empty()) return;
      FILE* file = std::fopen(host_internal::PosixPath(state.path).c_str(), "ab");
      if (file == nullptr) return;
      std::fprintf(file, "%s\n", FileLine(record).c_str());
      std::fclose(file);
      return;
    }
    sink = state.sink;
  }
  sink(record);
}

RQLogPool* RQLogPool::Instance() {
  static RQLogPool* pool = new RQLogPool();
  return pool;
}

RQLoggerBase& RQLogPool::AllocLogger() {
  RQLoggerBase* logger = new RQLoggerBase();
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.live.insert(logger);
  return *logger;
}

void RQLogPool::FreeLogger(RQLoggerBase* logger) {
  {
    LogState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Only loggers of this pool, and each once.
    if (state.live.erase(logger) == 0) return;
  }
  delete logger;
}
