// sdtapi.dll, the reader vendor's standard interface library: its calling convention and the
// types of its 17 SDT_ entry points, as the vendor publishes them. A caller that loads the
// library at run time looks each entry up by its exact name and calls it through its type; a
// library that stands in for the vendor's exports functions of exactly these types.
//
// Every entry returns a result code: 144 (0x90) success, except SDT_StartFindIDCard, which
// gives 159 (0x9F) when a card lies on the reader. The first argument is the port number (1..16
// serial, 1001..1016 USB). Where the last argument is an open-inside flag, a nonzero flag makes
// the library open and close the port within the call. Buffers are the caller's; lengths come
// back through the unsigned pointers.
#ifndef CARDLINK_VENDOR_SDTAPI_H_
#define CARDLINK_VENDOR_SDTAPI_H_

// The vendor's libraries use the Windows standard calling convention; other systems have one.
#if defined(_WIN32)
#define SDT_CALL __stdcall
#else
#define SDT_CALL
#endif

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
}

// The exported names of the 17 entries, in the order above: each is exported under exactly
// this name (a decorated "_SDT_OpenPort@4" or a C++ name is not found by it).
constexpr int kSdtApiEntryCount = 17;
constexpr const char* kSdtApiEntryNames[kSdtApiEntryCount] = {
    "SDT_GetCOMBaud",    "SDT_SetCOMBaud",      "SDT_OpenPort",     "SDT_ClosePort",
    "SDT_GetSAMStatus",  "SDT_ResetSAM",        "SDT_SetMaxRFByte", "SDT_GetSAMID",
    "SDT_GetSAMIDToStr", "SDT_StartFindIDCard", "SDT_SelectIDCard", "SDT_ReadBaseMsg",
    "SDT_ReadMngInfo",   "SDT_ReadNewAppMsg",   "SDT_ReadIINSNDN",  "SDT_ReadIINSNDNToASCII",
    "SDT_ReadFPMsg"};

#endif  // CARDLINK_VENDOR_SDTAPI_H_
