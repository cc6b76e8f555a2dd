// The diagnostic trace and the per-thread business identifier.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/utility.h"

namespace {

// Formats trace lines and passes each to the sink if one is set, otherwise to the open file or
// stderr. Setters, reset and DebugTrace share one state under its mutex. The business identifier
// is separate: one number per thread, needing no lock.
struct TraceState {
  std::mutex mutex;
  HostSettings::TraceSink sink;
  std::string path;
  FILE* file = nullptr;  // open file of `path`, or stderr for "-"
};

TraceState& State() {
  // Never deleted, so tracing still works while static objects are destroyed at exit.
  static TraceState* state = new TraceState();
  return *state;
}

// The caller must hold the mutex. stderr is borrowed, so it is only forgotten, not closed.
void CloseFile(TraceState& state) {
  if (state.file != nullptr && state.file != stderr) std::fclose(state.file);
  state.file = nullptr;
}

thread_local unsigned t_bizId = 0;

}  // namespace

namespace host_internal {
void ResetTraceState() {
  TraceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sink = nullptr;
  CloseFile(state);
  state.path.clear();
}
}  // namespace host_internal

void HostSettings::SetTraceSink(TraceSink sink) {
  TraceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sink = std::move(sink);
}

void HostSettings::SetTraceFile(const std::string& path) {
  TraceState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  CloseFile(state);
  state.path = path;
  if (path == "-") {
    state.file = stderr;
  } else if (!path.empty()) {
    // If fopen fails, file stays null and lines are dropped unless a sink is set.
    state.file = std::fopen(host_internal::PosixPath(path).c_str(), "ab");
  }
}

int DebugTrace(int level, const char* format, ...) {
  if (format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  std::string line = host_internal::VFormat(format, args);
  va_end(args);

  TraceState& state = State();
  HostSettings::TraceSink sink;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.sink) {
      // Lines carry no line end of their own; the file gets one per line.
      if (state.file != nullptr) {
        std::fprintf(state.file, "%s\n", line.c_str());
        std::fflush(state.file);
      }
      return static_cast<int>(line.size());
    }
    sink = state.sink;
  }
  // Called on a copy after unlocking, so a sink may itself call DebugTrace or SetTraceSink without
  // deadlock.
  sink(level, line);
  return static_cast<int>(line.size());
}

unsigned getThreadBizId() { return t_bizId; }
void setThreadBizId(unsigned id) { t_bizId = id; }
