// The host library offers its interfaces to modules loaded after it even when it came into the
// process in a local group (dlopen with RTLD_LOCAL, as a language's foreign-function loader
// loads a library that links it). This program links no library of ours: it loads the host
// library locally and has it load the module, whose imports must then find it.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(HostScope, AModuleLoadedAfterALocallyLoadedHostLibraryBindsToIt) {
  void* host = dlopen(CARDHOST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(host, nullptr) << dlerror();
  using LoadLibrary = void* (*)(const char*);
  auto load = reinterpret_cast<LoadLibrary>(dlsym(host, "LoadLibraryA"));
  ASSERT_NE(load, nullptr);
  void* module = load(CARDLINK_SDT_MODULE);
  EXPECT_NE(module, nullptr);
  if (module != nullptr) dlclose(module);
}

}  // namespace
