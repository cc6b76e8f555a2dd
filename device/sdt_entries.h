// The vendor entry table: the 18 entry points of sdtapi.dll (1..17) and WltRS.dll (18) that
// the reader binds at initialisation, in binding order, with the argument lists the reader
// passes. Every entry returns a result code (144 success for the SDT_ entries, 159 a found
// card for SDT_StartFindIDCard, 1 success for GetBmp).
#ifndef CARDLINK_DEVICE_SDT_ENTRIES_H_
#define CARDLINK_DEVICE_SDT_ENTRIES_H_

#include "platform/windows_api.h"

#define SDT_CALL CARDLINK_STDCALL

extern "C" {
typedef int(SDT_CALL* SDT_GetCOMBaud_t)(int port, unsigned int* baud);
typedef int(SDT_CALL* SDT_SetCOMBaud_t)(int port, unsigned int currentBaud, unsigned int newBaud);
typedef int(SDT_CALL* SDT_OpenPort_t)(int port);
typedef int(SDT_CALL* SDT_ClosePort_t)(int port);
typedef int(SDT_CALL* SDT_GetSAMStatus_t)(int port, int openInside);
typedef int(SDT_CALL* SDT_ResetSAM_t)(int port, int openInside);
typedef int(SDT_CALL* SDT_SetMaxRFByte_t)(int port, unsigned char maxByte, int openInside);
typedef int(SDT_CALL* SDT_GetSAMID_t)(int port, unsigned char* samId, int openInside);
typedef int(SDT_CALL* SDT_GetSAMIDToStr_t)(int port, char* samId, int openInside);
typedef int(SDT_CALL* SDT_StartFindIDCard_t)(int port, unsigned char* findInfo, int openInside);
typedef int(SDT_CALL* SDT_SelectIDCard_t)(int port, unsigned char* selectInfo, int openInside);
typedef int(SDT_CALL* SDT_ReadBaseMsg_t)(int port, unsigned char* text, unsigned int* textLength,
                                         unsigned char* photo, unsigned int* photoLength,
                                         int openInside);
typedef int(SDT_CALL* SDT_ReadMngInfo_t)(int port, unsigned char* info, int openInside);
typedef int(SDT_CALL* SDT_ReadNewAppMsg_t)(int port, unsigned char* message, unsigned int* length,
                                           int openInside);
typedef int(SDT_CALL* SDT_ReadIINSNDN_t)(int port, unsigned char* message, int openInside);
typedef int(SDT_CALL* SDT_ReadIINSNDNToASCII_t)(int port, unsigned char* message, int openInside);
typedef int(SDT_CALL* SDT_ReadFPMsg_t)(int port, unsigned char* message, unsigned int* length,
                                       int openInside);
typedef int(SDT_CALL* GetBmp_t)(char* file, int mode);
}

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

// Number of entries and their exported names, in table order.
constexpr int kSdtEntryCount = 18;
extern const char* const kSdtEntryNames[kSdtEntryCount];

#endif  // CARDLINK_DEVICE_SDT_ENTRIES_H_
