// Test helper: loads the built stand-in libraries with LoadLibraryA, as the module does, and
// resolves their entries by name with GetProcAddress (platform/windows_api.h: the Windows API
// on Windows, dlopen/dlsym elsewhere).
#ifndef CARDLINK_TESTS_SUPPORT_STANDIN_LOADER_H_
#define CARDLINK_TESTS_SUPPORT_STANDIN_LOADER_H_

#include <string>

#include "platform/windows_api.h"
#include "plugin/entry_table.h"

namespace sdtsim {

// The folder of the stand-ins beside the test executables (bin/hardware/sdt).
inline std::string StandinFolder() { return SDTSIM_STANDIN_DIR; }

// One loaded library; unloaded again when the object goes away.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const std::string& path)
      : path_(path), handle_(LoadLibraryA(path.c_str())) {}
  ~LoadedLibrary() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  void* Find(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(handle_, name)) : nullptr;
  }

 private:
  std::string path_;
  HMODULE handle_;
};

// sdtapi.dll and WltRS.dll with the module's entry table filled from them.
class Standins {
 public:
  Standins() : sdtapi_(StandinFolder() + "/sdtapi.dll"), wltrs_(StandinFolder() + "/WltRS.dll") {
#define SDTSIM_BIND(lib, name) table.name = reinterpret_cast<name##_t>(lib.Find(#name))
    SDTSIM_BIND(sdtapi_, SDT_GetCOMBaud);
    SDTSIM_BIND(sdtapi_, SDT_SetCOMBaud);
    SDTSIM_BIND(sdtapi_, SDT_OpenPort);
    SDTSIM_BIND(sdtapi_, SDT_ClosePort);
    SDTSIM_BIND(sdtapi_, SDT_GetSAMStatus);
    SDTSIM_BIND(sdtapi_, SDT_ResetSAM);
    SDTSIM_BIND(sdtapi_, SDT_SetMaxRFByte);
    SDTSIM_BIND(sdtapi_, SDT_GetSAMID);
    SDTSIM_BIND(sdtapi_, SDT_GetSAMIDToStr);
    SDTSIM_BIND(sdtapi_, SDT_StartFindIDCard);
    SDTSIM_BIND(sdtapi_, SDT_SelectIDCard);
    SDTSIM_BIND(sdtapi_, SDT_ReadBaseMsg);
    SDTSIM_BIND(sdtapi_, SDT_ReadMngInfo);
    SDTSIM_BIND(sdtapi_, SDT_ReadNewAppMsg);
    SDTSIM_BIND(sdtapi_, SDT_ReadIINSNDN);
    SDTSIM_BIND(sdtapi_, SDT_ReadIINSNDNToASCII);
    SDTSIM_BIND(sdtapi_, SDT_ReadFPMsg);
    SDTSIM_BIND(wltrs_, GetBmp);
#undef SDTSIM_BIND
  }
  bool loaded() const { return sdtapi_.loaded() && wltrs_.loaded(); }
  const LoadedLibrary& sdtapi() const { return sdtapi_; }
  const LoadedLibrary& wltrs() const { return wltrs_; }

  SdtEntryTable table{};

 private:
  LoadedLibrary sdtapi_;
  LoadedLibrary wltrs_;
};

}  // namespace sdtsim

#endif  // CARDLINK_TESTS_SUPPORT_STANDIN_LOADER_H_
