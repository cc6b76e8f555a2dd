// The binding on its own, without a reader: both libraries from a device's folder fill every
// slot the stand-ins export, a missing library resolves nothing, and the release leaves the
// handles and the table null.
#include "device/vendor_binding.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/reader_fixture.h"

namespace {

bool AllNull(const SdtEntryTable& table) {
  SdtEntryTable none;
  std::memset(&none, 0, sizeof none);
  return std::memcmp(&table, &none, sizeof table) == 0;
}

TEST(VendorBindingTest, BindsFromTheDeviceFolderOrNotAtAllAndReleasesEverything) {
  struct Case {
    const char* name;
    bool sdtapi;
    bool wltrs;
  } cases[] = {{"bind-both", true, true},
               {"bind-no-wltrs", true, false},
               {"bind-no-sdtapi", false, true},
               {"bind-none", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::StandinDeviceDir dir(c.name, c.sdtapi, c.wltrs);
    HMODULE sdtApi = nullptr;
    HMODULE wltRS = nullptr;
    SdtEntryTable entries;
    std::memset(&entries, 0, sizeof entries);
    const sdt_device::VendorLibraries libraries{&sdtApi, &wltRS, &entries};
    const bool both = c.sdtapi && c.wltrs;
    EXPECT_EQ(sdt_device::BindVendorLibraries(dir.name(), libraries), both);
    EXPECT_EQ(sdtApi != nullptr, c.sdtapi);
    EXPECT_EQ(wltRS != nullptr, c.wltrs);
    if (both) {
      EXPECT_NE(entries.SDT_OpenPort, nullptr);
      EXPECT_NE(entries.SDT_ReadBaseMsg, nullptr);
      EXPECT_NE(entries.GetBmp, nullptr);
    } else {
      EXPECT_TRUE(AllNull(entries));
    }
    sdt_device::ReleaseVendorLibraries(libraries);
    EXPECT_EQ(sdtApi, nullptr);
    EXPECT_EQ(wltRS, nullptr);
    EXPECT_TRUE(AllNull(entries));
    EXPECT_FALSE(testsupport::LibraryMapped(dir.path()));
  }
}

}  // namespace
