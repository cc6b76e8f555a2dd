// Port discovery (init/port_search.h).
#include "init/port_search.h"

#include "vendor/sdtapi.h"

namespace sdt_init {

PortFound SearchPort(const PortSearch& search) {
  PortFound result;
  auto take = [&](int port) {
    if (search.claimed(port) || !search.answers(port)) return false;
    result.found = true;
    result.port = port;
    return true;
  };
  if (search.fix == -1) {
    for (int p = kSdtFirstUsbPort; p <= kSdtLastUsbPort; ++p) {
      if (take(p)) return result;
    }
    int first = search.start;
    if (first == -1 || first < kSdtFirstSerialPort || first > kSdtLastSerialPort) {
      first = kSdtFirstSerialPort;
    }
    for (int p = first; p <= kSdtLastSerialPort; ++p) {
      if (take(p)) return result;
    }
    return result;
  }
  // A fixed port outside the numbering is never opened: it counts as no port found.
  result.fixed = true;
  int p = search.fix;
  bool found = SdtIsNumberedPort(p) && take(p);
  const bool retry = search.retryOtherKind();
  if (!found && retry && SdtIsNumberedPort(p)) {
    p = SdtOtherKindPort(p);
    found = SdtIsNumberedPort(p) && take(p);
  }
  result.configPort = p;
  return result;
}

}  // namespace sdt_init
