// Why a library did not load, kept where a host application can ask for it.
//
// LoadLibraryA itself answers only with a null handle (and message 87 is all the module shows).
// The platform layer keeps the system's reason for the last failed load of this process:
//   path    the path that was tried, as given;
//   code    Windows: the GetLastError() value of the failed LoadLibraryA; POSIX: 0;
//   reason  the system's text: FormatMessage's for the code on Windows, dlerror()'s on POSIX,
//           or, on POSIX, what the check before dlopen found (a truncated file, a library of
//           another class or machine), said the way dlerror says it.
// On POSIX, LoadLibraryA records every failure itself. Windows' LoadLibraryA is the system's, so
// a host there loads through LoadLibraryKeepingReason, which is LoadLibraryA followed by the
// record; on POSIX the two are the same call. A successful load does not clear the record.
// The record is process-wide and guarded; each copy of the platform layer (a program, a DLL
// linking it) has its own.
#ifndef CARDLINK_PLATFORM_LIBRARY_LOAD_H_
#define CARDLINK_PLATFORM_LIBRARY_LOAD_H_

#include <string>

#include "platform/windows_api.h"

namespace platform {

struct LibraryLoadFailure {
  std::string path;
  unsigned long code = 0;
  std::string reason;
};

HMODULE LoadLibraryKeepingReason(const char* path);
// False when no load has failed yet (or since ForgetLibraryLoadFailure).
bool LastLibraryLoadFailure(LibraryLoadFailure* failure);
void ForgetLibraryLoadFailure();
void RecordLibraryLoadFailure(const LibraryLoadFailure& failure);

}  // namespace platform

#endif  // CARDLINK_PLATFORM_LIBRARY_LOAD_H_
