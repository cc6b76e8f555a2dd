// One direct exchange with the reader over its serial line (host/sync_com.h): the frame is
// sent, the reply received after the reader's pause, and both handed to the caller before the
// line is closed. The serial-number and IC-number steps of a read (read/read_card_steps.h) run on
// it; the frames and their replies' parsers are read/serial_replies.h.
#ifndef CARDLINK_READ_SERIAL_EXCHANGE_H_
#define CARDLINK_READ_SERIAL_EXCHANGE_H_

#include <functional>

#include "read/serial_replies.h"

namespace sdt_serial {

// Receives the result of RQSyncCom::open and the reply, `received` bytes of it (0 when the open
// failed, never more than kReplyBufferSize).
using ReplyExamination =
    std::function<void(int openResult, const unsigned char* reply, int received)>;

// Opens `port` at `baud` (8 data bits, no parity, one stop bit), sends `frame`, waits 200 ms,
// receives, has `examine` look at the reply, and closes the port.
void Exchange(int port, int baud, const unsigned char frame[kFrameSize],
              const ReplyExamination& examine);

}  // namespace sdt_serial

#endif  // CARDLINK_READ_SERIAL_EXCHANGE_H_
