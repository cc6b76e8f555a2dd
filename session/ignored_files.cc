/*
 * Finds out why an existing file is not read by opening it with the host's own opener, and words
 * that reason for the user. IgnoredConfigFiles runs NotReadReason on the two configuration files
 * and keeps those that gave a reason. An IgnoredFile made there stores the reason in the host's
 * words; NotRead and Describe translate it when called, so the texts must be loaded by then.
 */
#include "session/ignored_files.h"

#include <cstdio>

#include "host/regular_file.h"
#include "session/output.h"
#include "session/texts.h"

namespace cardlink {

std::string NotReadReason(const std::string& path) {
  if (path.empty()) return std::string();
  std::string reason;
  // The file is opened under the host's size limit and closed at once; only the reason matters. A
  // null file with an empty reason means there is no such file.
  std::FILE* file = host_files::OpenRegularFile(path, host_files::kMaxConfigFileBytes, &reason);
  if (file != nullptr) std::fclose(file);
  return reason;
}

namespace {

// The host's own reasons in the run's language; a system error's text stays the system's.
std::string ShownReason(const std::string& reason) {
  const std::string size = std::to_string(host_files::kMaxConfigFileBytes);
  // Matched word for word against the host's reason, so a change of wording there would let the
  // untranslated text through.
  if (reason == "not a regular file") return Say(Text::kNotReadNotRegular);
  if (reason == "larger than " + size + " bytes") return Say(Text::kNotReadTooLarge, {size});
  return reason;
}

// The file's line, and what counting as missing means for it.
void RoleTexts(FileRole role, Text* notRead, Text* meaning) {
  switch (role) {
    case FileRole::kDeviceConfig:
      *notRead = Text::kNotReadDeviceConfig;
      *meaning = Text::kNotReadKeysDefault;
      return;
    case FileRole::kSharedHardwareFile:
      *notRead = Text::kNotReadSharedHardwareFile;
      *meaning = Text::kNotReadKeysDefault;
      return;
    case FileRole::kCatalogue:
      *notRead = Text::kNotReadCatalogue;
      *meaning = Text::kNotReadTextsUntranslated;
      return;
    case FileRole::kScenario:
      *notRead = Text::kNotReadScenario;
      *meaning = Text::kNotReadBrokenReader;
      return;
    case FileRole::kCardFile:
      *notRead = Text::kNotReadCardFile;
      *meaning = Text::kNotReadBrokenReader;
      return;
  }
}

}  // namespace

std::string IgnoredFile::NotRead() const {
  Text notRead = Text::kNotReadDeviceConfig;
  Text meaning = Text::kNotReadKeysDefault;
  RoleTexts(role, &notRead, &meaning);
  return Say(notRead, {path, ShownReason(reason)});
}

std::string IgnoredFile::Describe() const {
  Text notRead = Text::kNotReadDeviceConfig;
  Text meaning = Text::kNotReadKeysDefault;
  RoleTexts(role, &notRead, &meaning);
  // Nests the line that NotRead builds; the local notRead is filled only because RoleTexts sets
  // both texts.
  return Say(Text::kNotReadMeaning, {NotRead(), Say(meaning)});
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
