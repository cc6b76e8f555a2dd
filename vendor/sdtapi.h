// sdtapi.dll, the reader vendor's standard interface library: its calling convention and the
// types of its 17 SDT_ entry points, as the vendor publishes them. A caller that loads the
// library at run time looks each entry up by its exact name and calls it through its type; a
// library that stands in for the vendor's exports functions of exactly these types.
//
// Every entry returns a result code: 144 (0x90) success, except SDT_StartFindIDCard, which
// gives 159 (0x9F) when a card lies on the reader. The first argument is the port number, in
// the vendor's numbering below (1..16 serial, 1001..1016 USB). Where the last argument is an
// open-inside flag, a nonzero flag makes the library open and close the port within the call.
// Buffers are the caller's; lengths come back through the unsigned pointers.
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

// The result codes a caller tests; every other code is a failure, named in the result-code
// table of the caller's own.
constexpr int kSdtSuccess = 144;      // 0x90, every entry
constexpr int kSdtCardFound = 159;    // 0x9F, SDT_StartFindIDCard: a card lies on the reader
constexpr int kSdtNoCard = 128;       // 0x80, SDT_StartFindIDCard: no card
constexpr int kSdtNoContent = 145;    // 0x91, the card holds nothing for this read
constexpr int kSdtSamWantsReset = 3;  // SDT_StartFindIDCard: the security module wants a reset

// The buffers a caller supplies, in bytes: the vendor writes no more than these.
constexpr unsigned kSdtSamIdSize = 128;         // SDT_GetSAMIDToStr, a zero-terminated text
constexpr unsigned kSdtFindInfoSize = 4;        // SDT_StartFindIDCard
constexpr unsigned kSdtSelectInfoSize = 8;      // SDT_SelectIDCard
constexpr unsigned kSdtTextBufferSize = 512;    // SDT_ReadBaseMsg, the text message
constexpr unsigned kSdtPhotoBufferSize = 4024;  // SDT_ReadBaseMsg, the photo message
constexpr unsigned kSdtAdditionalSize = 1024;   // SDT_ReadNewAppMsg

// The vendor's port numbering: serial ports 1..16 (COM1 to COM16) and USB ports 1001..1016,
// USB port n being 1000 + n. Every number above 1000 counts as USB wherever the kind matters.
constexpr int kSdtFirstSerialPort = 1;
constexpr int kSdtLastSerialPort = 16;
constexpr int kSdtUsbPortBase = 1000;
constexpr int kSdtFirstUsbPort = kSdtUsbPortBase + kSdtFirstSerialPort;  // 1001
constexpr int kSdtLastUsbPort = kSdtUsbPortBase + kSdtLastSerialPort;    // 1016

// Whether `port` is one of the numbering's 32 ports.
constexpr bool SdtIsNumberedPort(long port) {
  return (port >= kSdtFirstSerialPort && port <= kSdtLastSerialPort) ||
         (port >= kSdtFirstUsbPort && port <= kSdtLastUsbPort);
}
// Whether `port` counts as USB: any number above 1000.
constexpr bool SdtIsUsbPort(long port) { return port > kSdtUsbPortBase; }
// The port of the other kind with the same number n (serial n <-> USB 1000 + n).
constexpr int SdtOtherKindPort(int port) {
  return port >= kSdtUsbPortBase ? port - kSdtUsbPortBase : port + kSdtUsbPortBase;
}
// The number n of a USB port (1000 + n).
constexpr int SdtUsbPortNumber(int port) { return port - kSdtUsbPortBase; }

#endif  // CARDLINK_VENDOR_SDTAPI_H_
