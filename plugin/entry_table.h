// The reader's vendor entry table: the 18 entry points of sdtapi.dll (1..17) and WltRS.dll (18)
// that the reader binds at initialisation (device/binding.cc), in binding order, typed as the
// vendor's interface declares them (vendor/). Every entry returns a result code (144 success
// for the SDT_ entries, 159 a found card for SDT_StartFindIDCard, 1 success for GetBmp).
//
// The table is part of the reader's state, so it is declared beside the class; the folders
// that implement the reader's members include the class, never the other way round.
#ifndef CARDLINK_PLUGIN_ENTRY_TABLE_H_
#define CARDLINK_PLUGIN_ENTRY_TABLE_H_

#include "vendor/sdtapi.h"
#include "vendor/wltrs.h"

// The table, in binding order. All null while the reader is unbound.
struct SdtEntryTable {
  SDT_GetCOMBaud_t SDT_GetCOMBaud;
  SDT_SetCOMBaud_t SDT_SetCOMBaud;
  SDT_OpenPort_t SDT_OpenPort;
  SDT_ClosePort_t SDT_ClosePort;
  SDT_GetSAMStatus_t SDT_GetSAMStatus;
  SDT_ResetSAM_t SDT_ResetSAM;
  SDT_SetMaxRFByte_t SDT_SetMaxRFByte;
  SDT_GetSAMID_t SDT_GetSAMID;
  SDT_GetSAMIDToStr_t SDT_GetSAMIDToStr;
  SDT_StartFindIDCard_t SDT_StartFindIDCard;
  SDT_SelectIDCard_t SDT_SelectIDCard;
  SDT_ReadBaseMsg_t SDT_ReadBaseMsg;
  SDT_ReadMngInfo_t SDT_ReadMngInfo;
  SDT_ReadNewAppMsg_t SDT_ReadNewAppMsg;
  SDT_ReadIINSNDN_t SDT_ReadIINSNDN;
  SDT_ReadIINSNDNToASCII_t SDT_ReadIINSNDNToASCII;
  SDT_ReadFPMsg_t SDT_ReadFPMsg;
  GetBmp_t GetBmp;
};

// Number of entries; their exported names are the vendor's (vendor/sdtapi.h, vendor/wltrs.h).
constexpr int kSdtEntryCount = 18;

#endif  // CARDLINK_PLUGIN_ENTRY_TABLE_H_
