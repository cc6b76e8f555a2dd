#include "session/ignored_files.h"

#include <cstdio>

#include "host/regular_file.h"
#include "session/output.h"

namespace cardlink {

std::string NotReadReason(const std::string& path) {
  if (path.empty()) return std::string();
  std::string reason;
  std::FILE* file = host_files::OpenRegularFile(path, host_files::kMaxConfigFileBytes, &reason);
  if (file != nullptr) std::fclose(file);
  return reason;
}

namespace {

// The file's part, and what counting as missing means for it.
void RoleTexts(FileRole role, const char** what, const char** meaning) {
  switch (role) {
    case FileRole::kDeviceConfig:
      *what = "the device configuration file ";
      *meaning = "its keys take their defaults";
      return;
    case FileRole::kSharedHardwareFile:
      *what = "the shared hardware file ";
      *meaning = "its keys take their defaults";
      return;
    case FileRole::kCatalogue:
      *what = "the translation catalogue ";
      *meaning = "the texts are not translated";
      return;
    case FileRole::kScenario:
      *what = "the simulated reader's scenario ";
      *meaning = "the simulated reader answers as a broken reader (no port opens)";
      return;
    case FileRole::kCardFile:
      *what = "the simulated reader's card file ";
      *meaning = "the simulated reader answers as a broken reader (no port opens)";
      return;
  }
}

}  // namespace

std::string IgnoredFile::NotRead() const {
  const char* what = "";
  const char* meaning = "";
  RoleTexts(role, &what, &meaning);
  return what + path + " is not read (" + reason + ")";
}

std::string IgnoredFile::Describe() const {
  const char* what = "";
  const char* meaning = "";
  RoleTexts(role, &what, &meaning);
  return NotRead() + ": " + meaning;
}

std::vector<IgnoredFile> IgnoredConfigFiles(const std::string& deviceFile) {
  std::vector<IgnoredFile> ignored;
  const std::pair<FileRole, std::string> files[] = {
      {FileRole::kDeviceConfig, deviceFile},
      {FileRole::kSharedHardwareFile, Absolute("config/hardware.ini")}};
  for (const auto& file : files) {
    const std::string reason = NotReadReason(file.second);
    if (!reason.empty()) ignored.push_back(IgnoredFile{file.first, file.second, reason});
  }
  return ignored;
}

}  // namespace cardlink
