// The foreign host (foreign_host.h) built without one host interface, CEventManager::notify:
// loading the module fails, and the loader's error names what the host lacks. Nothing of the
// module has run: its registrar never reached this host's device manager.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "foreign_host.h"
#include "host/hardware.h"

namespace {

TEST(ForeignHostLackingTest, LoadFailsNamingTheInterfaceTheHostLacks) {
  void* module = dlopen(FOREIGN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_EQ(module, nullptr);
  const std::string error = dlerror();
  const std::string mangled = "_ZN13CEventManager6notifyEilPv";
  ASSERT_NE(error.find("undefined symbol: " + mangled), std::string::npos) << error;
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  ASSERT_EQ(status, 0);
  EXPECT_STREQ(name.get(), "CEventManager::notify(int, long, void*)");
  EXPECT_EQ(foreign::Calls("addHardware"), 0);
  EXPECT_TRUE(CHardwareMgr::Instance()->hardwareList().empty());
}

// Lazy binding changes nothing: the module binds every import when it is loaded.
TEST(ForeignHostLackingTest, LazyLoadFailsAsWell) {
  EXPECT_EQ(dlopen(FOREIGN_MODULE_PATH, RTLD_LAZY | RTLD_LOCAL), nullptr);
  EXPECT_EQ(foreign::Calls("addHardware"), 0);
}

}  // namespace
