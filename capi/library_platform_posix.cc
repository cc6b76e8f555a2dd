/*
 * Asks the dynamic linker which file holds one of this library's own functions and cuts the folder
 * from that path; threads are named through pthreads.
 */
#include <dlfcn.h>
#include <pthread.h>

#include <string>

#include "capi/library_platform.h"

namespace cardlink {

std::string LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  const std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  // "/opt/a/lib.so" gives "/opt/a"; a path without a slash gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string LibraryFileName() { return CARDLINK_LIBRARY_FILE; }

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace cardlink
