// Vendor library binding: loading sdtapi.dll and WltRS.dll from the device's folder or the
// program folder, resolving the entry table, and releasing both.
#include <cstddef>
#include <cstring>
#include <string>

#include "device/module_texts.h"
#include "device/vendor_binding.h"
#include "host/utility.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"

namespace {

static_assert(kSdtApiEntryCount + 1 == kSdtEntryCount, "the table: sdtapi.dll's entries, GetBmp");

// The exported name of entry `index` of the table: sdtapi.dll's entries in their order, then
// WltRS.dll's GetBmp.
constexpr const char* EntryName(int index) {
  return index < kSdtApiEntryCount ? kSdtApiEntryNames[index] : kGetBmpName;
}

constexpr bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// The table holds the 18 entries and nothing else, so that binding each slot below by position
// covers every slot.
static_assert(sizeof(SdtEntryTable) == kSdtEntryCount * sizeof(GetBmp_t),
              "one slot per vendor entry");

constexpr int kModulePathSize = 1024;

// The per-device copy first, then the one in the program folder.
HMODULE LoadVendorLibrary(const std::string& programFolder, const std::string& deviceDir,
                          const char* fileName) {
  std::string perDevice = programFolder + "\\hardware\\" + deviceDir + "\\" + fileName;
  HMODULE handle = LoadLibraryA(perDevice.c_str());
  if (handle == nullptr) handle = LoadLibraryA((programFolder + "\\" + fileName).c_str());
  return handle;
}

// Stores the address of entry `index` of `library` in `slot`; null when it is missing.
template <typename Entry>
void Resolve(HMODULE library, int index, Entry* slot) {
  FARPROC address = GetProcAddress(library, EntryName(index));
  // Through the generic function type, so that the cast between function types is explicit.
  *slot = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

namespace sdt_device {

bool BindVendorLibraries(const std::string& deviceDir, const VendorLibraries& libraries) {
  char modulePath[kModulePathSize];
  std::memset(modulePath, 0, sizeof modulePath);
  const DWORD length = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  // A path that fills the buffer was cut short (older Windows leaves it without a NUL then): its
  // folder is another folder, or none, so nothing is loaded from it. No byte past the buffer
  // or past the length given is read.
  if (length > 0 && length < sizeof modulePath) {
    std::string programFolder =
        RQString::GetDirectory(std::string(modulePath, strnlen(modulePath, length)));
    *libraries.sdtApi = LoadVendorLibrary(programFolder, deviceDir, "sdtapi.dll");
    *libraries.wltRS = LoadVendorLibrary(programFolder, deviceDir, "WltRS.dll");
  }
  if (*libraries.sdtApi == nullptr || *libraries.wltRS == nullptr) return false;
  const HMODULE sdtApi = *libraries.sdtApi;
  const HMODULE wltRS = *libraries.wltRS;

  // Table order; a missing entry stays null and only the operations that need it fail. Each
  // slot is bound by position, and its member's name must be the vendor's name there: a slot
  // out of order or misnamed does not compile.
#define CARDLINK_BIND(library, index, slot)                                       \
  static_assert(SameName(EntryName(index), #slot), "entry " #index " is " #slot); \
  static_assert(offsetof(SdtEntryTable, slot) == (index) * sizeof(GetBmp_t),      \
                "entry " #index " in its place");                                 \
  Resolve(library, index, &libraries.entries->slot)
  CARDLINK_BIND(sdtApi, 0, SDT_GetCOMBaud);
  CARDLINK_BIND(sdtApi, 1, SDT_SetCOMBaud);
  CARDLINK_BIND(sdtApi, 2, SDT_OpenPort);
  CARDLINK_BIND(sdtApi, 3, SDT_ClosePort);
  CARDLINK_BIND(sdtApi, 4, SDT_GetSAMStatus);
  CARDLINK_BIND(sdtApi, 5, SDT_ResetSAM);
  CARDLINK_BIND(sdtApi, 6, SDT_SetMaxRFByte);
  CARDLINK_BIND(sdtApi, 7, SDT_GetSAMID);
  CARDLINK_BIND(sdtApi, 8, SDT_GetSAMIDToStr);
  CARDLINK_BIND(sdtApi, 9, SDT_StartFindIDCard);
  CARDLINK_BIND(sdtApi, 10, SDT_SelectIDCard);
  CARDLINK_BIND(sdtApi, 11, SDT_ReadBaseMsg);
  CARDLINK_BIND(sdtApi, 12, SDT_ReadMngInfo);
  CARDLINK_BIND(sdtApi, 13, SDT_ReadNewAppMsg);
  CARDLINK_BIND(sdtApi, 14, SDT_ReadIINSNDN);
  CARDLINK_BIND(sdtApi, 15, SDT_ReadIINSNDNToASCII);
  CARDLINK_BIND(sdtApi, 16, SDT_ReadFPMsg);
  CARDLINK_BIND(wltRS, 17, GetBmp);
#undef CARDLINK_BIND
  return true;
}

void ReleaseVendorLibraries(const VendorLibraries& libraries) {
  if (*libraries.sdtApi != nullptr) {
    FreeLibrary(*libraries.sdtApi);
    *libraries.sdtApi = nullptr;
  }
  if (*libraries.wltRS != nullptr) {
    FreeLibrary(*libraries.wltRS);
    *libraries.wltRS = nullptr;
  }
  std::memset(libraries.entries, 0, sizeof *libraries.entries);
}

}  // namespace sdt_device

bool CCardReader_SDT::BindVendorLibraries() {
  if (sdt_device::BindVendorLibraries(getDeviceDir(), {&m_hSdtApi, &m_hWltRS, &m_entries})) {
    return true;
  }
  AllMessageBox(sdt_conventions::OperatorText(sdt_texts::kLibrariesNotLoaded.number,
                                              sdt_texts::kLibrariesNotLoaded.defaultText),
                0, 0);
  return false;
}

void CCardReader_SDT::ReleaseVendorLibraries() {
  sdt_device::ReleaseVendorLibraries({&m_hSdtApi, &m_hWltRS, &m_entries});
}
