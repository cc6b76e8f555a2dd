// The least work a card read can do: the vendor calls and file operations of one identity
// read, made directly in this process with no reader object around them.
//
// BaselineRead loads the stand-in sdtapi.dll and WltRS.dll with dlopen from the folder the
// module binds them from (so both share the one simulated reader), opens the port and then,
// per Read(), makes the same entry calls with the same arguments as the module's read
// (SDT_StartFindIDCard, SDT_SelectIDCard, SDT_ReadBaseMsg, SDT_ReadNewAppMsg, GetBmp) and the
// same file operations through the same host services: Parse2ndMsg, the photo message written
// to "zp.wlt" with fopen/fwrite/fclose, GetBmp into "zp.bmp", "zp.bmp" moved to "photo.bmp"
// and "photo.bmp" to img\P<ID number>.bmp with pnxMoveFile. No checks beyond what is needed
// to stop on a failed call, no record, no lock, no settings.
#ifndef CARDLINK_BENCH_BASELINE_READ_H_
#define CARDLINK_BENCH_BASELINE_READ_H_

#include <memory>

#include "host/person_info.h"

namespace sdtsim {
class Standins;
}

namespace bench {

class BaselineRead {
 public:
  explicit BaselineRead(int port = 1001);
  ~BaselineRead();
  BaselineRead(const BaselineRead&) = delete;
  BaselineRead& operator=(const BaselineRead&) = delete;

  // Whether both libraries loaded, every entry resolved and the port opened.
  bool ready() const { return ready_; }
  // One read; true when every step succeeded. `info` receives the parsed record.
  bool Read(PERSONINFOA* info);

 private:
  int port_;
  bool ready_;
  std::unique_ptr<sdtsim::Standins> standins_;
};

}  // namespace bench

#endif  // CARDLINK_BENCH_BASELINE_READ_H_
