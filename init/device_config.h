// The device configuration: every setting the module reads, in one table.
//
// Settings come from two profile files: the device configuration file that the host names for
// the reader's device directory (sections "port" and "common") and the shared hardware file
// ".\config\hardware.ini" relative to the current directory (section "COMMON"). Nine keys are
// read at every initialisation; four are process values, read the first time they are needed
// and kept for the life of the process, shared by every reader object in it.
// Integer values are signed: a stored or default -1 compares equal to -1.
#ifndef CARDLINK_INIT_DEVICE_CONFIG_H_
#define CARDLINK_INIT_DEVICE_CONFIG_H_

#include <string>

namespace sdt_config {

enum class File { kDevice, kShared };
enum class Moment { kEveryInitialization, kOncePerProcess };

struct Key {
  File file;
  const char* section;
  const char* name;
  bool isText;              // read as text and converted with atoi
  int defaultValue;         // for integer keys
  const char* defaultText;  // for the text key
  // The largest value the module uses; a larger one counts as this (kNoMaximum: none).
  int maximum;
  Moment moment;
  const char* heldAs;    // documentation: where the value lives
  const char* controls;  // documentation: what it does
};

constexpr int kNoMaximum = 2147483647;

// Ids in table order: the nine keys of an initialisation in their reading order, then the four
// process values in the order of first use. Its type is fixed so that the reader class can
// declare it without including this header.
enum KeyId : int {
  kStart,
  kFix,
  kCombaud,
  kOpeninif,
  kCheckDevId,
  kTryFindCardCount,
  kDebug,
  kTryFindCardDelay,
  kReadDelay,
  kEnableTryPortWhenFail,
  kOpenWhenEachRead,
  kReset,
  kNotify2ndReadEvent,
  kKeyCount
};

extern const Key kKeys[kKeyCount];

// The shared hardware file, exactly as the module names it.
extern const char kSharedHardwareFile[];

// Reads an integer key from `deviceFile` (or the shared file for shared keys) with its
// default; the unsigned value of the profile reader is taken as signed.
int ReadInt(KeyId id, const std::string& deviceFile);

// `value` of key `id`, no larger than the key's maximum.
int WithinMaximum(KeyId id, int value);

// The nine keys read at every initialisation, as they stand in the file (no maximum applied).
struct InitSettings {
  int start;
  int fix;
  int combaud;
  int openinif;
  int checkDevId;
  int tryFindCardCount;
  int debug;
  int tryFindCardDelay;
  int readDelay;
};
InitSettings ReadInitSettings(const std::string& deviceFile);

// Process values. Each reads its key on first use and keeps it for the life of the process.
// "enable-try-port-when-fail", default 1.
int EnableTryPortWhenFail(const std::string& deviceFile);
// "OPEN_WHEN_EACH_READ" of the shared file: read as text and converted with atoi; -1 until
// read, and read again while it is -1 (a stored -1 is therefore read at every call).
int OpenWhenEachRead();
// "reset", default -1; a -1 is stored as 0 so that it is read only once.
int ResetAfterRead(const std::string& deviceFile);
// "notify_2nd_read_event", default 1.
int Notify2ndReadEvent(const std::string& deviceFile);

}  // namespace sdt_config

#endif  // CARDLINK_INIT_DEVICE_CONFIG_H_
