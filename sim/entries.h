// The vendor entries as the simulation core carries them out; the stand-in libraries
// sdtapi.dll and WltRS.dll forward their exports here. Each call is journalled first (entry,
// port, the integer arguments with the open-inside flag last) and its scripted result taken,
// then the latency passes, then a scripted action runs, then the scripted result replaces the
// call or the simulated reader acts.
// Null output pointers are skipped, never written.
#ifndef CARDLINK_SIM_ENTRIES_H_
#define CARDLINK_SIM_ENTRIES_H_

#include <vector>

#include "vendor/sdtapi.h"  // the buffer sizes the core never writes past, the result codes

namespace sdtsim {
namespace entries {

// The failure code of the entries the module never calls (36, unrecognised error).
constexpr int kNotSupported = 36;

int GetCOMBaud(int port, unsigned* baud);
int SetCOMBaud(int port, unsigned currentBaud, unsigned newBaud);
int OpenPort(int port);
int ClosePort(int port);
int ResetSAM(int port, int openInside);
int GetSAMIDToStr(int port, char* samId, int openInside);
int StartFindIDCard(int port, unsigned char* findInfo, int openInside);
int SelectIDCard(int port, unsigned char* selectInfo, int openInside);
int ReadBaseMsg(int port, unsigned char* text, unsigned* textLength, unsigned char* photo,
                unsigned* photoLength, int openInside);
int ReadNewAppMsg(int port, unsigned char* message, unsigned* length, int openInside);
// An entry the module never calls: journalled with `args`, then a scripted result or
// kNotSupported.
int NotSupported(const char* entry, int port, const std::vector<long>& args);

// GetBmp's part in the core: journals GetBmp(port 0, {mode}); true with the code in `*code`
// when a scripted result replaces the call.
bool GetBmpScripted(int mode, int* code);
// Whether a reader of the kind that GetBmp's mode names (1 serial, 2 USB) is attached.
bool ReaderForMode(int mode);

}  // namespace entries
}  // namespace sdtsim

#endif  // CARDLINK_SIM_ENTRIES_H_
