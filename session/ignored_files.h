// Files that exist but are not read.
//
// The host reads a configuration file or a catalogue, and the simulated reader its scenario and
// card file, only when it is a regular file of at most 1 MiB (host/regular_file.h): anything
// else (a FIFO, a link to a device, a folder, a larger file) counts as missing, without a word.
// The tool names each such file with its reason, so that a user whose settings take no effect
// sees why.
//
// NotReadReason says why a file that exists is not read ("not a regular file", "larger than
// 1048576 bytes", or the system's error), as the host gives it, or "" when it is read or does
// not exist; it reads nothing and never waits. IgnoredFile::Describe is the warning's one line,
// in the run's language (session/texts.h), the host's reasons included.
#ifndef CARDLINK_SESSION_IGNORED_FILES_H_
#define CARDLINK_SESSION_IGNORED_FILES_H_

#include <string>
#include <vector>

namespace cardlink {

enum class FileRole { kDeviceConfig, kSharedHardwareFile, kCatalogue, kScenario, kCardFile };

struct IgnoredFile {
  FileRole role = FileRole::kDeviceConfig;
  std::string path;
  std::string reason;
  // "the device configuration file PATH is not read (REASON)"
  std::string NotRead() const;
  // The same, with what that means: "...: its keys take their defaults"
  std::string Describe() const;
};

std::string NotReadReason(const std::string& path);

// The reader's configuration files that exist but are not read: the device configuration file
// `deviceFile` and the shared hardware file (config/hardware.ini under the working folder).
std::vector<IgnoredFile> IgnoredConfigFiles(const std::string& deviceFile);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_IGNORED_FILES_H_
