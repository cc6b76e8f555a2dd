// The host library as the provider of the host interfaces to the modules loaded after it.
//
// A module names no library for the host interfaces: it binds them, when it is loaded, in the
// process's global scope. A program linked with the host library has the library there from
// the start. A library that links it and is itself loaded locally (dlopen with RTLD_LOCAL, as
// a language's foreign-function loader does) would bring it in for its own group only, where a
// module loaded later does not look. So at its load the host library makes itself global.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void OfferHostInterfaces() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&OfferHostInterfaces), &self) == 0 ||
      self.dli_fname == nullptr) {
    return;
  }
  // RTLD_NOLOAD: the copy already loaded, now in the global scope. The reference is kept, so
  // that the library stays while modules bound to it may be loaded.
  dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
}

}  // namespace
