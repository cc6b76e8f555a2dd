// The console relay of the tool's output, on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/console.h"

namespace cardlink {
namespace {

// One pipe for stdout and stderr alike, so that their lines reach the console in the order
// they were written, as they reach a file that both are redirected to.
struct Relay {
  HANDLE console = nullptr;
  HANDLE readEnd = nullptr;
  HANDLE thread = nullptr;
  int fds[2] = {-1, -1};
  int count = 0;
};

Relay g_relay;

bool IsConsole(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The length of `bytes` that ends on a whole UTF-8 sequence: a character cut between two
// reads waits for the rest.
size_t WholeCharacters(const std::string& bytes) {
  const size_t end = bytes.size();
  size_t back = 0;
  while (back < 4 && back < end &&
         (static_cast<unsigned char>(bytes[end - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back < end) {
    const unsigned char lead = static_cast<unsigned char>(bytes[end - 1 - back]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > back + 1) return end - 1 - back;
  }
  return end;
}

void WriteWide(HANDLE console, const std::string& bytes) {
  if (bytes.empty()) return;
  const int length = static_cast<int>(bytes.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  if (wide <= 0) return;
  std::wstring text(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &text[0], wide);
  DWORD written = 0;
  WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

DWORD WINAPI Pump(void*) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(g_relay.readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    const size_t whole = WholeCharacters(pending);
    WriteWide(g_relay.console, pending.substr(0, whole));
    pending.erase(0, whole);
  }
  WriteWide(g_relay.console, pending);
  CloseHandle(g_relay.readEnd);
  return 0;
}

// At exit: what the streams hold goes through, then the pipe closes and the thread ends.
void EndRelay() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int i = 0; i < g_relay.count; ++i) _close(g_relay.fds[i]);
  WaitForSingleObject(g_relay.thread, 5000);
  CloseHandle(g_relay.thread);
}

}  // namespace

void RelayToConsole() {
  const bool out = IsConsole(STD_OUTPUT_HANDLE);
  const bool err = IsConsole(STD_ERROR_HANDLE);
  if (!out && !err) return;
  // A handle of our own: _dup2 closes the one the descriptor held.
  HANDLE console = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(),
                       GetStdHandle(out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                       GetCurrentProcess(), &console, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
    CloseHandle(console);
    return;
  }
  const int pipeFd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY);
  if (pipeFd < 0) {
    CloseHandle(writeEnd);
    CloseHandle(readEnd);
    CloseHandle(console);
    return;
  }
  g_relay.console = console;
  g_relay.readEnd = readEnd;
  for (int fd : {1, 2}) {
    if ((fd == 1 ? out : err) && _dup2(pipeFd, fd) == 0) g_relay.fds[g_relay.count++] = fd;
  }
  _close(pipeFd);  // the descriptors hold the pipe now
  g_relay.thread = CreateThread(nullptr, 0, Pump, nullptr, 0, nullptr);
  if (g_relay.thread != nullptr) std::atexit(EndRelay);
}

}  // namespace cardlink
