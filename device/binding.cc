// Placeholder: vendor library binding.
#include "plugin/cardlink_SDT.h"

const char* const kSdtEntryNames[kSdtEntryCount] = {
    "SDT_GetCOMBaud",      "SDT_SetCOMBaud",         "SDT_OpenPort",     "SDT_ClosePort",
    "SDT_GetSAMStatus",    "SDT_ResetSAM",           "SDT_SetMaxRFByte", "SDT_GetSAMID",
    "SDT_GetSAMIDToStr",   "SDT_StartFindIDCard",    "SDT_SelectIDCard", "SDT_ReadBaseMsg",
    "SDT_ReadMngInfo",     "SDT_ReadNewAppMsg",      "SDT_ReadIINSNDN",  "SDT_ReadIINSNDNToASCII",
    "SDT_ReadFPMsg",       "GetBmp"};

bool CCardReader_SDT::BindVendorLibraries() { return false; }
void CCardReader_SDT::ReleaseVendorLibraries() {}
