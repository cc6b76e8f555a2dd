// The binding to the vendor's libraries as a unit of its own: sdtapi.dll and WltRS.dll loaded
// from a device's folder (<program folder>\hardware\<device>\), else from the program folder,
// and the entry table resolved from them by the vendor's names; and their release.
//
// It works on the handles and the table it is handed (the reader's own members), so that it
// runs, and is tested, without a reader. The reader's BindVendorLibraries adds the notice.
#ifndef CARDLINK_DEVICE_VENDOR_BINDING_H_
#define CARDLINK_DEVICE_VENDOR_BINDING_H_

#include <string>

#include "platform/windows_api.h"
#include "plugin/entry_table.h"

namespace sdt_device {

// What a binding fills: both libraries' handles and the entry table.
struct VendorLibraries {
  HMODULE* sdtApi;
  HMODULE* wltRS;
  SdtEntryTable* entries;
};

// Loads both libraries for device folder `deviceDir` of the program folder (the folder of the
// process's executable; a path that fills its buffer names none) and resolves every entry, a
// missing one as null. False, with nothing resolved, when either library did not load; a
// library that did stays loaded for ReleaseVendorLibraries.
bool BindVendorLibraries(const std::string& deviceDir, const VendorLibraries& libraries);

// Frees what is loaded and nulls the handles and every entry.
void ReleaseVendorLibraries(const VendorLibraries& libraries);

}  // namespace sdt_device

#endif  // CARDLINK_DEVICE_VENDOR_BINDING_H_
