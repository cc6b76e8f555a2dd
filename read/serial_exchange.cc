// One direct serial exchange (read/serial_exchange.h).
#include "read/serial_exchange.h"

#include <cstring>

#include "host/sync_com.h"
#include "platform/windows_api.h"

namespace sdt_serial {

void Exchange(int port, int baud, const unsigned char frame[kFrameSize],
              const ReplyExamination& examine) {
  RQSyncCom com;
  const int openResult = com.open(port, baud, 8, 0, 0);
  unsigned char reply[kReplyBufferSize];
  std::memset(reply, 0, sizeof reply);
  int received = 0;
  if (openResult >= 0) {
    com.send(frame, kFrameSize);
    Sleep(200);
    std::memset(reply, 0, sizeof reply);
    received = com.recv(reply, sizeof reply);
    if (received > static_cast<int>(sizeof reply)) received = static_cast<int>(sizeof reply);
  }
  examine(openResult, reply, received);
  com.close();
}

}  // namespace sdt_serial
