// The subset of the Windows API that the module and the host use.
//
// On Windows this header is <windows.h>. Elsewhere it declares the same names with the same
// meaning, implemented on POSIX in windows_api_posix.cc:
//   GetModuleFileNameA(nullptr, ...)  the path of the process's executable (/proc/self/exe);
//                                     a non-null module handle is not supported and gives 0.
//   LoadLibraryA / GetProcAddress / FreeLibrary
//                                     dlopen(RTLD_NOW | RTLD_LOCAL) / dlsym / dlclose.
//                                     LoadLibraryA first checks the file's headers
//                                     (platform/library_file.h) and fails, as for a missing
//                                     library, on a file that is not a complete shared object
//                                     of this process's class and machine; every failure's
//                                     reason is kept (platform/library_load.h).
//   Sleep, GetCurrentThreadId         milliseconds sleep, a process-unique thread number.
// Paths may use backslashes; they are taken as separators.
#ifndef CARDLINK_PLATFORM_WINDOWS_API_H_
#define CARDLINK_PLATFORM_WINDOWS_API_H_

#if defined(_WIN32)
// winsock2.h first: ACE includes it, and it must come before windows.h.
#include <windows.h>
#include <winsock2.h>
#define CARDLINK_STDCALL __stdcall
#else

#include <cstdint>

typedef void* HMODULE;
typedef void* HANDLE;
typedef int BOOL;
typedef std::uint32_t DWORD;
typedef int (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define CARDLINK_STDCALL

// Windows message-box answers and button styles used by the module.
#ifndef IDYES
#define IDYES 6
#endif
#ifndef MB_YESNO
#define MB_YESNO 4
#endif

extern "C" {
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
HMODULE LoadLibraryA(const char* path);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();
}

#endif  // _WIN32

#endif  // CARDLINK_PLATFORM_WINDOWS_API_H_
