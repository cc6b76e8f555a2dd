// The device configuration: the one table of keys and the readers of its values.
#include "init/device_config.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/utility.h"

namespace sdt_config {

// Reads the module's settings from profile files, driven by a table that gives each key its file,
// section, default and maximum. ReadInt looks up the row and ReadValue fetches it as an integer or
// as text. ReadInitSettings takes that path anew at every call, while the process values are kept
// in globals, each with its own lock. Maximums are not applied on reading: the caller passes a
// value through WithinMaximum.
const char kSharedHardwareFile[] = ".\\config\\hardware.ini";

namespace {
// Maximums of the settings that decide how long a read may take, so that no value can stall
// the host: 1000 find tries, and pauses of at most 10 s. Every value an installation could
// mean lies below them (a minute of waiting for a card is 200 tries at the default pause).
constexpr int kMaxFindTries = 1000;
constexpr int kMaxDelayMs = 10000;
}  // namespace

// Every key the module reads. The first nine in the order of an initialisation, then the
// process values in the order of first use.
const Key kKeys[kKeyCount] = {
    {File::kDevice, "port", "start", false, -1, nullptr, kNoMaximum, Moment::kEveryInitialization,
     "initialisation local", "first serial port of the search; -1, below 1 or above 16 means 1"},
    {File::kDevice, "port", "fix", false, -1, nullptr, kNoMaximum, Moment::kEveryInitialization,
     "initialisation local",
     "-1: search all ports; any other value: the one port to use (1..16 serial, 1001..1016 "
     "USB; a value outside these is not tried)"},
    {File::kDevice, "port", "combaud", false, 0, nullptr, kNoMaximum, Moment::kEveryInitialization,
     "initialisation local; local of each direct serial exchange",
     "baud rate set on the reader's port at the end of a successful initialisation (0: leave "
     "it); in the direct serial exchanges of the open-inside mode, the baud rate to open the "
     "port with (0: 115200)"},
    {File::kDevice, "common", "openinif", false, 0, nullptr, kNoMaximum,
     Moment::kEveryInitialization, "reader member openinif",
     "nonzero: open-inside mode, the vendor library opens and closes the port within each "
     "call"},
    {File::kDevice, "common", "check-dev-id", false, 1, nullptr, kNoMaximum,
     Moment::kEveryInitialization, "initialisation local",
     "nonzero: a port is accepted only if the device identifier can be read on it, and it is "
     "read again before initialisation succeeds; 0: no identifier is read"},
    {File::kDevice, "common", "try-find-card-count", false, 1, nullptr, kMaxFindTries,
     Moment::kEveryInitialization, "reader member try-find-card-count",
     "number of find tries in one identity read; values below 1 give one try"},
    {File::kDevice, "common", "debug", false, 0, nullptr, kNoMaximum, Moment::kEveryInitialization,
     "reader member debug", "nonzero: the module writes its diagnostic trace lines"},
    {File::kDevice, "common", "try-find-card-delay", false, 300, nullptr, kMaxDelayMs,
     Moment::kEveryInitialization, "reader member try-find-card-delay",
     "milliseconds slept before each find try; 0: no sleep"},
    {File::kDevice, "common", "read-delay", false, 0, nullptr, kMaxDelayMs,
     Moment::kEveryInitialization, "reader member read-delay",
     "milliseconds slept after each identity read, before the reset step; 0: no sleep"},
    {File::kDevice, "common", "enable-try-port-when-fail", false, 1, nullptr, kNoMaximum,
     Moment::kOncePerProcess, "process value (read at the first initialisation with a fixed port)",
     "nonzero: when the fixed port gives no working reader, the same number on the other kind "
     "of port (1000 added or taken away) is tried"},
    {File::kShared, "COMMON", "OPEN_WHEN_EACH_READ", true, 0, "0", kNoMaximum,
     Moment::kOncePerProcess,
     "process value (read at the first card read; read again while it is -1)",
     "nonzero: the port is closed and opened again before every card read"},
    {File::kDevice, "common", "reset", false, -1, nullptr, kNoMaximum, Moment::kOncePerProcess,
     "process value (read at the first card read that reaches its reset step; -1 stored as 0)",
     "nonzero: the security module is reset after every card read"},
    {File::kDevice, "common", "notify_2nd_read_event", false, 1, nullptr, kNoMaximum,
     Moment::kOncePerProcess,
     "process value (read at the first successful read that reaches the notification step)",
     "nonzero: a successful read is announced to the host's event listeners"},
};

namespace {

constexpr unsigned long kTextBufferSize = 1024;

int ReadValue(const Key& key, const std::string& deviceFile) {
  const char* file = key.file == File::kShared ? kSharedHardwareFile : deviceFile.c_str();
  if (key.isText) {
    // One byte more than the profile reader is given: a value that fills all of its bytes
    // without a NUL still ends within the buffer.
    char buffer[kTextBufferSize + 1];
    std::memset(buffer, 0, sizeof buffer);
    pnxGetPrivateProfileString(key.section, key.name, key.defaultText, buffer, kTextBufferSize,
                               file);
    return std::atoi(buffer);
  }
  return static_cast<int>(pnxGetPrivateProfileInt(key.section, key.name, key.defaultValue, file));
}

// A process value: read on first use under its own lock, then kept.
struct ProcessValue {
  std::mutex mutex;
  // Kept apart from value because no int is free to mean "not read yet": a file can hold 0 as well
  // as -1.
  bool read = false;
  int value = 0;
};

// initialize_impl asks for this whenever a port is fixed, even if that port worked, so the first
// such initialisation settles the value.
ProcessValue g_enableTryPort;
ProcessValue g_openWhenEachRead;
ProcessValue g_reset;
ProcessValue g_notify;

}  // namespace

int ReadInt(KeyId id, const std::string& deviceFile) { return ReadValue(kKeys[id], deviceFile); }

// Cuts from above only: for try-find-card-count 5000 becomes 1000, while -5 comes back unchanged.
// A key with kNoMaximum is never cut, since no int is larger.
int WithinMaximum(KeyId id, int value) {
  return value > kKeys[id].maximum ? kKeys[id].maximum : value;
}

// Values are returned uncut; initialize_impl limits the find count and the two delays afterwards,
// where it can trace the value it cut. The struct starts uninitialised, so a new field needs its
// own line here.
InitSettings ReadInitSettings(const std::string& deviceFile) {
  InitSettings settings;
  settings.start = ReadInt(kStart, deviceFile);
  settings.fix = ReadInt(kFix, deviceFile);
  settings.combaud = ReadInt(kCombaud, deviceFile);
  settings.openinif = ReadInt(kOpeninif, deviceFile);
  settings.checkDevId = ReadInt(kCheckDevId, deviceFile);
  settings.tryFindCardCount = ReadInt(kTryFindCardCount, deviceFile);
  settings.debug = ReadInt(kDebug, deviceFile);
  settings.tryFindCardDelay = ReadInt(kTryFindCardDelay, deviceFile);
  settings.readDelay = ReadInt(kReadDelay, deviceFile);
  return settings;
}

// The file named by the first caller decides for the whole process; a path passed later is not
// looked at.
int EnableTryPortWhenFail(const std::string& deviceFile) {
  // Held during the file read as well, so threads that arrive together on first use wait and all
  // get the one value read.
  std::lock_guard<std::mutex> lock(g_enableTryPort.mutex);
  if (!g_enableTryPort.read) {
    g_enableTryPort.value = ReadInt(kEnableTryPortWhenFail, deviceFile);
    // Set after the value is stored: if the read throws, the flag stays false and the next call
    // tries again.
    g_enableTryPort.read = true;
  }
  return g_enableTryPort.value;
}

int OpenWhenEachRead() {
  std::lock_guard<std::mutex> lock(g_openWhenEachRead.mutex);
  // -1 until read; a stored -1 is read again every time.
  if (!g_openWhenEachRead.read || g_openWhenEachRead.value == -1) {
    // The key belongs to the shared file, so the empty device path is never used.
    g_openWhenEachRead.value = ReadInt(kOpenWhenEachRead, std::string());
    g_openWhenEachRead.read = true;
  }
  return g_openWhenEachRead.value;
}

int ResetAfterRead(const std::string& deviceFile) {
  std::lock_guard<std::mutex> lock(g_reset.mutex);
  if (!g_reset.read) {
    int value = ReadInt(kReset, deviceFile);
    // With the key missing, the default -1 becomes 0, which means no reset. Other negative values
    // stay as they are: -2 is kept and counts as nonzero.
    g_reset.value = value == -1 ? 0 : value;
    g_reset.read = true;
  }
  return g_reset.value;
}

// Unlike ResetAfterRead, this keeps a stored -1 unchanged, and being nonzero it counts as on.
int Notify2ndReadEvent(const std::string& deviceFile) {
  std::lock_guard<std::mutex> lock(g_notify.mutex);
  if (!g_notify.read) {
    g_notify.value = ReadInt(kNotify2ndReadEvent, deviceFile);
    g_notify.read = true;
  }
  return g_notify.value;
}

}  // namespace sdt_config
