// The host's process-wide record of the ports that devices claim (CHardwareMgr), kept by the
// kind of a port in the vendor's numbering: a number above 1000 is a USB port, any other a
// serial one. An initialisation skips the ports that are claimed and claims the one it takes;
// its termination releases that claim, also when no port is recorded (port 0).
#ifndef CARDLINK_INIT_PORT_CLAIMS_H_
#define CARDLINK_INIT_PORT_CLAIMS_H_

#include "host/hardware.h"

namespace sdt_init {

// Whether a device claims `port` in the record of its kind.
bool IsClaimed(CHardwareMgr* ports, int port);

// Claims or releases `port` in the USB record when `usb`, else in the serial one.
void SetClaimed(CHardwareMgr* ports, int port, bool usb, bool claimed);

}  // namespace sdt_init

#endif  // CARDLINK_INIT_PORT_CLAIMS_H_
