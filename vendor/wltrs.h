// WltRS.dll, the reader vendor's photo decoder: the type of its one entry point, GetBmp, as the
// vendor publishes it. GetBmp decodes the photo message in `file` (written by the caller) and
// writes the bitmap as zp.bmp beside it; `mode` is 1 for a serial reader, 2 for a USB reader.
// It returns 1 on success, 0 or a negative decoder code otherwise.
#ifndef CARDLINK_VENDOR_WLTRS_H_
#define CARDLINK_VENDOR_WLTRS_H_

#include "vendor/sdtapi.h"  // the vendor's calling convention, SDT_CALL

extern "C" {
typedef int(SDT_CALL* GetBmp_t)(char* file, int mode);
}

// The exported name of the entry.
constexpr char kGetBmpName[] = "GetBmp";

#endif  // CARDLINK_VENDOR_WLTRS_H_
