// Helpers shared by the host's own sources; not part of the host's interface.
#ifndef CARDLINK_HOST_HOST_INTERNAL_H_
#define CARDLINK_HOST_HOST_INTERNAL_H_

#include <ini.h>

#include <cstdarg>
#include <string>

namespace host_internal {

// A Windows-style path in POSIX form: every backslash becomes a slash.
std::string PosixPath(const std::string& path);

// Parses the INI file at `path` (backslashes allowed) with inih, calling `handler` for every
// name=value pair. Lines are read up to the library's line limit (INI_MAX_LINE - 1 bytes); the
// rest of a longer line is dropped so that it cannot turn into a line of its own. Returns
// inih's result: 0, the number of the first faulty line, or -1 when the file cannot be opened
// or is not a regular file of at most 1 MiB (host/regular_file.h; traced when it exists).
int ParseIniFile(const std::string& path, ini_handler handler, void* user);

// vsnprintf into a string of any length.
std::string VFormat(const char* format, va_list args);

// Case-insensitive equality of ASCII names.
bool SameName(const char* a, const char* b);

// Input encodings that Convert knows how to step over, one character at a time.
enum class Encoding { kUtf8, kGbk, kUcs2le };

// The length of the character of `encoding` at `p` (at least 1, at most `left`): the bytes
// that form it when they are well formed, else 1. Convert steps over a character without a
// form in the target by it, so that it becomes a single '?'.
size_t CharLength(Encoding encoding, const unsigned char* p, size_t left);

// Converts `length` bytes of `input` to `to` (an iconv name); a character that is invalid or
// has no form in the target becomes one '?'. If the platform has no converter between the two
// at all, the input comes back unchanged and `*converted` (when given) is set to false;
// otherwise it is set to true. (One form per platform: text_convert_posix.cc,
// text_convert_win.cc.)
std::string Convert(Encoding from, const char* to, const char* input, size_t length,
                    bool* converted = nullptr);

// False while HostSettings::SetGbkConversionAvailable(false) is in force and `to` names GBK:
// Convert then behaves as on a system without the GBK code page.
bool ConverterAllowed(const char* to);

// Resets the state of each service to its default (HostSettings::ResetAll).
void ResetProfileState();
void ResetTranslateState();
void ResetTraceState();
void ResetMessageBoxState();
void ResetLogState();
void ResetSerialState();
void ResetConversionState();

// The platform's device names (sync_com_posix.cc, sync_com_win.cc) of serial port n and of
// USB port n (port number 1000 + n), for RQSyncCom::DevicePath (serial_ports.cc).
std::string SerialPortDevice(int n);
std::string UsbPortDevice(int n);
void ResetFolderState();

}  // namespace host_internal

#endif  // CARDLINK_HOST_HOST_INTERNAL_H_
