/*
 * Performs a card read as a straight run of vendor calls through the function table in standins_.
 * The constructor opens the port and sets ready_; Read does not check it, so callers must test
 * ready() first. Read fetches the card's messages, parses them into info, then files the photo
 * under the parsed cardId.
 */
#include "bench/baseline_read.h"

#include <cstdio>
#include <cstring>

#include "host/utility.h"
#include "tests/support/standin_loader.h"

namespace bench {

BaselineRead::BaselineRead(int port)
    : port_(port), ready_(false), standins_(std::make_unique<sdtsim::Standins>()) {
  const SdtEntryTable& t = standins_->table;
  // The chain tests each pointer before SDT_OpenPort is called, and ready_ ends true only with the
  // port open, which the destructor relies on.
  ready_ = standins_->loaded() && t.SDT_OpenPort && t.SDT_ClosePort && t.SDT_StartFindIDCard &&
           t.SDT_SelectIDCard && t.SDT_ReadBaseMsg && t.SDT_ReadNewAppMsg && t.GetBmp &&
           t.SDT_OpenPort(port_) == kSdtSuccess;
}

BaselineRead::~BaselineRead() {
  if (ready_) standins_->table.SDT_ClosePort(port_);
}

bool BaselineRead::Read(PERSONINFOA* info) {
  const SdtEntryTable& t = standins_->table;
  unsigned char findInfo[kSdtFindInfoSize] = {0};
  unsigned char selectInfo[kSdtSelectInfoSize] = {0};
  unsigned char text[kSdtTextBufferSize];
  unsigned char photo[kSdtPhotoBufferSize];
  unsigned char additional[kSdtAdditionalSize];
  unsigned int textLength = 0;
  unsigned int photoLength = 0;
  unsigned int additionalLength = 0;

  if (t.SDT_StartFindIDCard(port_, findInfo, 0) != kSdtCardFound) return false;
  if (t.SDT_SelectIDCard(port_, selectInfo, 0) != kSdtSuccess) return false;
  if (t.SDT_ReadBaseMsg(port_, text, &textLength, photo, &photoLength, 0) != kSdtSuccess)
    return false;
  // The result is ignored, so a failure here does not end the read; additionalLength starts at 0.
  t.SDT_ReadNewAppMsg(port_, additional, &additionalLength, 0);
  Parse2ndMsg(info, text, static_cast<int>(textLength), additional,
              static_cast<int>(additionalLength), photo, static_cast<int>(photoLength), 0);

  std::FILE* file = std::fopen("zp.wlt", "wb");
  if (file == nullptr) return false;
  std::fwrite(photo, photoLength, 1, file);
  // Closing flushes the buffered bytes before GetBmp is given the file's name.
  std::fclose(file);
  char photoFile[] = "zp.wlt";
  if (t.GetBmp(photoFile, port_ > 1000 ? kGetBmpUsbMode : kGetBmpSerialMode) != kGetBmpSuccess)
    return false;
  pnxMoveFile("zp.bmp", "photo.bmp", true);

  char filed[64];
  std::snprintf(filed, sizeof filed, "img\\P%s.bmp", info->cardId);
  pnxMoveFile("photo.bmp", filed, true);
  return true;
}

}  // namespace bench
