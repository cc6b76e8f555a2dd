// cardlinkw.exe: its log file and its hidden window for the session's end.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/windowless.h"

namespace cardlink {
namespace {

HANDLE g_mainThread = nullptr;

// How long the session's end waits for the service to stop: the reader's terminate included.
constexpr DWORD kStopMs = 20000;

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) return TRUE;
  if (message == WM_ENDSESSION) {
    if (wParam) {
      // As Ctrl-C: the service closes its connections and terminates the reader. The process
      // ends once main() returns; until then the session waits here.
      std::raise(SIGTERM);
      WaitForSingleObject(g_mainThread, kStopMs);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WindowThread(void*) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OnMessage;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"cardlinkSessionEnd";
  RegisterClassW(&windowClass);
  // A top-level window, never shown: a message-only window is not told of the session's end.
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"cardlink", 0, 0, 0, 0, 0, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

void LogToFile() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return;
  const std::string folder = std::string(local) + "\\cardlink";
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string log = folder + "\\cardlink-serve.log";
  if (std::freopen(log.c_str(), "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::freopen(log.c_str(), "a", stdout);
}

}  // namespace

void RunWindowless() {
  LogToFile();
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_mainThread,
                  SYNCHRONIZE, FALSE, 0);
  HANDLE thread = CreateThread(nullptr, 0, WindowThread, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

}  // namespace cardlink
