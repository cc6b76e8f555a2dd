// The library's own file, found from an address inside it: one file per platform.
#ifndef CARDLINK_CAPI_LIBRARY_FOLDER_H_
#define CARDLINK_CAPI_LIBRARY_FOLDER_H_

#include <string>

namespace cardlink {

// The folder of the library file that holds this code; empty when the system does not say.
std::string LibraryFolder();
// The library's file name on this platform (libcardlink.so.1, cardlink.dll).
std::string LibraryFileName();

}  // namespace cardlink

#endif  // CARDLINK_CAPI_LIBRARY_FOLDER_H_
