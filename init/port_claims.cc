// The record of claimed ports (init/port_claims.h).
#include "init/port_claims.h"

#include "vendor/sdtapi.h"

namespace sdt_init {

bool IsClaimed(CHardwareMgr* ports, int port) {
  return SdtIsUsbPort(port) ? ports->isUsbUsed(port) : ports->isComUsed(port);
}

void SetClaimed(CHardwareMgr* ports, int port, bool usb, bool claimed) {
  if (usb) {
    ports->setUsbUsed(port, claimed);
  } else {
    ports->setComUsed(port, claimed);
  }
}

}  // namespace sdt_init
