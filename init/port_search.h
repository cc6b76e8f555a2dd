// Port discovery as a unit: which ports an initialisation tries, in which order, and which it
// takes, over the vendor's numbering (vendor/sdtapi.h). It asks its caller whether a port is
// claimed by another device and whether the reader answers on it, so that the order is tested
// without a reader.
//
//   fix -1: the USB ports 1001..1016, then the serial ports from `start` (1 when it is -1 or
//           outside 1..16) to 16; the first free port that answers is taken.
//   fix n:  only port n, when it is of the numbering and free; when it does not answer and the
//           retry is on, the port of the other kind with the same number (n +- 1000). The
//           port last tried is the one to record as configured, even when none was found.
#ifndef CARDLINK_INIT_PORT_SEARCH_H_
#define CARDLINK_INIT_PORT_SEARCH_H_

#include <functional>

namespace sdt_init {

struct PortSearch {
  int fix;    // -1: search
  int start;  // first serial port of a search
  // Whether a fixed port that does not answer is retried as the other kind; asked once, after
  // the fixed port was tried (whatever came of it).
  std::function<bool()> retryOtherKind;
  // Whether another device claims `port`.
  std::function<bool(int port)> claimed;
  // Whether the reader answers on `port` (it is opened, and identified when asked).
  std::function<bool(int port)> answers;
};

struct PortFound {
  bool found = false;
  int port = 0;        // the port taken, when found
  bool fixed = false;  // a fixed port was configured: configPort is to be recorded
  int configPort = 0;  // the fixed port last tried
};

PortFound SearchPort(const PortSearch& search);

}  // namespace sdt_init

#endif  // CARDLINK_INIT_PORT_SEARCH_H_
