// Vendor library binding: loading sdtapi.dll and WltRS.dll from the device's folder or the
// program folder, resolving the entry table, and releasing both.
#include <cstring>
#include <string>

#include "host/utility.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"

namespace {

static_assert(kSdtApiEntryCount + 1 == kSdtEntryCount, "the table: sdtapi.dll's entries, GetBmp");

// The exported name of entry `index` of the table: sdtapi.dll's entries in their order, then
// WltRS.dll's GetBmp.
const char* EntryName(int index) {
  return index < kSdtApiEntryCount ? kSdtApiEntryNames[index] : kGetBmpName;
}

constexpr char kLoadFailedText[] = "加载标准身份证阅读器模块失败！";
constexpr int kLoadFailedNumber = 87;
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

bool CCardReader_SDT::BindVendorLibraries() {
  char modulePath[kModulePathSize];
  std::memset(modulePath, 0, sizeof modulePath);
  GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  std::string programFolder = RQString::GetDirectory(modulePath);
  std::string deviceDir = getDeviceDir();

  m_hSdtApi = LoadVendorLibrary(programFolder, deviceDir, "sdtapi.dll");
  m_hWltRS = LoadVendorLibrary(programFolder, deviceDir, "WltRS.dll");
  if (m_hSdtApi == nullptr || m_hWltRS == nullptr) {
    AllMessageBox(sdt_conventions::OperatorText(kLoadFailedNumber, kLoadFailedText), 0, 0);
    return false;
  }

  // Table order; a missing entry stays null and only the operations that need it fail.
  Resolve(m_hSdtApi, 0, &m_entries.SDT_GetCOMBaud);
  Resolve(m_hSdtApi, 1, &m_entries.SDT_SetCOMBaud);
  Resolve(m_hSdtApi, 2, &m_entries.SDT_OpenPort);
  Resolve(m_hSdtApi, 3, &m_entries.SDT_ClosePort);
  Resolve(m_hSdtApi, 4, &m_entries.SDT_GetSAMStatus);
  Resolve(m_hSdtApi, 5, &m_entries.SDT_ResetSAM);
  Resolve(m_hSdtApi, 6, &m_entries.SDT_SetMaxRFByte);
  Resolve(m_hSdtApi, 7, &m_entries.SDT_GetSAMID);
  Resolve(m_hSdtApi, 8, &m_entries.SDT_GetSAMIDToStr);
  Resolve(m_hSdtApi, 9, &m_entries.SDT_StartFindIDCard);
  Resolve(m_hSdtApi, 10, &m_entries.SDT_SelectIDCard);
  Resolve(m_hSdtApi, 11, &m_entries.SDT_ReadBaseMsg);
  Resolve(m_hSdtApi, 12, &m_entries.SDT_ReadMngInfo);
  Resolve(m_hSdtApi, 13, &m_entries.SDT_ReadNewAppMsg);
  Resolve(m_hSdtApi, 14, &m_entries.SDT_ReadIINSNDN);
  Resolve(m_hSdtApi, 15, &m_entries.SDT_ReadIINSNDNToASCII);
  Resolve(m_hSdtApi, 16, &m_entries.SDT_ReadFPMsg);
  Resolve(m_hWltRS, 17, &m_entries.GetBmp);
  return true;
}

void CCardReader_SDT::ReleaseVendorLibraries() {
  if (m_hSdtApi != nullptr) {
    FreeLibrary(m_hSdtApi);
    m_hSdtApi = nullptr;
  }
  if (m_hWltRS != nullptr) {
    FreeLibrary(m_hWltRS);
    m_hWltRS = nullptr;
  }
  ClearEntryTable();
}
