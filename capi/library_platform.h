// What the library asks of the platform: its own file, found from an address inside it, and
// the name of its watch thread. One file per platform.
#ifndef CARDLINK_CAPI_LIBRARY_PLATFORM_H_
#define CARDLINK_CAPI_LIBRARY_PLATFORM_H_

#include <string>

namespace cardlink {

// The folder of the library file that holds this code; empty when the system does not say.
std::string LibraryFolder();
// The library's file name on this platform (libcardlink.so.1, cardlink.dll).
std::string LibraryFileName();
// Names the calling thread `name` (at most 15 characters) where the platform names threads.
void NameThisThread(const char* name);

}  // namespace cardlink

#endif  // CARDLINK_CAPI_LIBRARY_PLATFORM_H_
