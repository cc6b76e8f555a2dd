// The logon start of the web service: the command line (every platform), the Windows entry
// under the Run key, and on other systems the way there.
#include "cli/autostart.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "serve/service_settings.h"
#include "session/output.h"
#include "session/status.h"
#include "session/texts.h"

namespace cardlink {

namespace {

// The value's name under the Run key. Writing, reading and removing must agree on it: under a
// changed name, an entry made earlier would be neither found nor removed.
constexpr char kEntryName[] = "cardlink";

#if defined(_WIN32)
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// This program's own file, where the entry starts it.
std::string ThisProgram() {
  char path[MAX_PATH * 4] = {0};
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length that reaches the buffer's size means the path was cut, so it counts as not found; a
  // cut path in the entry would start nothing at logon.
  return length == 0 || length >= sizeof path ? std::string() : std::string(path, length);
}

// The program the entry starts: cardlinkw.exe beside this one, the same program built without a
// console window, so that no window opens at logon and none can be closed to stop the service;
// this one where it is missing.
std::string WindowlessProgram(const std::string& program) {
  const std::filesystem::path windowless =
      std::filesystem::path(program).parent_path() / "cardlinkw.exe";
  // Takes the error in place of an exception: a file that cannot be examined counts as missing,
  // and the entry falls back to `program`.
  std::error_code missing;
  return std::filesystem::is_regular_file(windowless, missing) ? windowless.string() : program;
}

// The entry's command line, or "" when there is none.
bool ReadEntry(std::string* command) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  char value[4096] = {0};
  // One byte is held back, so at most 4095 are read. A longer value makes the query fail and is
  // reported as no entry.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  LONG result =
      RegQueryValueExA(key, kEntryName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  // Both string types are accepted, but the text is returned as stored: variables in a
  // REG_EXPAND_SZ value are not expanded here. The terminator may or may not be stored with the
  // value, so one is dropped when present: "abc" stored in 4 bytes gives 3 characters.
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  *command = std::string(value, size > 0 && value[size - 1] == '\0' ? size - 1 : size);
  return true;
}

std::string SystemMessage(LONG code) {
  return Say(Text::kAutostartWindowsError, {std::to_string(code)});
}

// Writes (command non-null) or removes the entry.
Status WriteEntry(const std::string* command) {
  HKEY key = nullptr;
  // Opens the key or creates it when it is missing, with the right to set values only, which
  // covers deleting one too.
  LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                &key, nullptr);
  if (result != ERROR_SUCCESS) {
    return Status::IoError(Say(Text::kAutostartCannotOpenKey, {kRunKey, SystemMessage(result)}));
  }
  if (command != nullptr) {
    // The size counts the terminating null, as the registry expects for a string value.
    result =
        RegSetValueExA(key, kEntryName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command->c_str()),
                       static_cast<DWORD>(command->size() + 1));
  } else {
    result = RegDeleteValueA(key, kEntryName);
    // An entry that is already gone is what removal wants, so "off" can be repeated without an
    // error.
    if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    return Status::IoError(Say(Text::kAutostartCannotChange, {SystemMessage(result)}));
  }
  return Status::Ok();
}

// %LOCALAPPDATA%\cardlink, made with a copy of the program folder's config\hardware.ini; sets
// *folder to it.
Status PrepareWorkFolder(const std::string& programFolder, std::string* folder) {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') {
    return Status::NotFound(Say(Text::kAutostartNoLocalAppData));
  }
  namespace fs = std::filesystem;
  const fs::path work = fs::path(local) / "cardlink";
  std::error_code failed;
  // Folders that exist already are no error, so a second "on" passes through here.
  fs::create_directories(work / "config", failed);
  if (failed) {
    return Status::IoError(
        Say(Text::kAutostartCannotCreate, {(work / "config").string(), failed.message()}));
  }
  const fs::path shared = work / "config" / "hardware.ini";
  const fs::path installed = fs::path(programFolder) / "config" / "hardware.ini";
  // A hardware.ini already in the work folder is kept, so changes made there survive another "on".
  // When the program folder has none to copy, the work folder is still accepted without it.
  if (!fs::exists(shared, failed) && fs::is_regular_file(installed, failed)) {
    fs::copy_file(installed, shared, failed);
    if (failed) {
      return Status::IoError(
          Say(Text::kAutostartCannotCopy, {installed.string(), shared.string(), failed.message()}));
    }
  }
  *folder = work.string();
  return Status::Ok();
}
#endif

// Prints the state as JSON or as text. The exit code depends only on whether the output was
// written: an absent entry is still a success.
int Report(const ToolOptions& options, bool present, const std::string& command,
           const std::string& note) {
  if (options.json) {
    PrintJson({{"autostart", present}, {"command", command}, {"note", note}});
  } else {
    std::printf("%s\n", Say(Text::kAutostartLogonStart,
                            {present ? Printable(command) : Say(Text::kAutostartNone)})
                            .c_str());
    if (!note.empty()) std::printf("%s\n", note.c_str());
  }
  return OutputWritten() ? kExitOk : kExitOutputFailed;
}

}  // namespace

std::string AutostartCommandLine(const std::string& program, const std::string& workFolder) {
  // Trailing separators go because a backslash before the closing quote would escape it when
  // Windows splits the command line: "C:\work\" becomes "C:\work". A lone "/" is kept.
  std::string folder = workFolder;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return "\"" + program + "\" serve --workdir \"" + folder + "\"";
}

// Checks the action and the settings before anything is changed, then branches by platform. On
// Windows "on" and "off" change the entry and then report like "status"; elsewhere no entry is
// made.
int RunAutostart(const ToolOptions& options, const ServeOptions& serve, const std::string& action) {
  if (action != "on" && action != "off" && action != "status") {
    return UsageError(options, "autostart takes on, off or status, not '" + action + "'");
  }
  // The service's options, less --lang: that one is this command's own language.
  ToolOptions withoutLang = options;
  // Left in, a --lang given for this command's messages would count as a service setting, and
  // "off" or "status" would be refused with it.
  withoutLang.lang.clear();
  const SettingOverrides settings = ServeOverrides(withoutLang, serve);
  if (!settings.empty() && action != "on") {
    return UsageError(options, "the service's options go with autostart on only");
  }
  if (!settings.empty()) {
    // Judged before the platform branch, so settings that do not hold are refused on every system
    // with nothing written.
    const SettingsVerdict verdict = JudgeSettings(SettingsFile(), SettingsFile(), settings);
    if (!verdict.ok) return UsageError(options, verdict.error);
  }
#if defined(_WIN32)
  auto failed = [](const std::string& message) {
    PrintError(message);
    return static_cast<int>(kExitFailed);
  };
  // The entry is written last: when the work folder or the settings file fails, the Run key is
  // still as it was.
  if (action == "on") {
    const std::string program = ThisProgram();
    std::string folder;
    if (program.empty()) return failed(Say(Text::kAutostartNoProgram));
    const Status prepared =
        PrepareWorkFolder(std::filesystem::path(program).parent_path().string(), &folder);
    if (!prepared.ok()) return failed(prepared.message());
    // The service's options go to the settings file, as the command line carries only the work
    // folder. Without options that file is not touched, so "on" alone keeps what an earlier one
    // filed.
    if (!settings.empty()) {
      const Status filed = WriteSettingsFile(SiteSettingsFile(), SettingsFileText(settings));
      if (!filed.ok()) return failed(filed.message());
    }
    const std::string command = AutostartCommandLine(WindowlessProgram(program), folder);
    const Status written = WriteEntry(&command);
    if (!written.ok()) return failed(written.message());
  } else if (action == "off") {
    const Status removed = WriteEntry(nullptr);
    if (!removed.ok()) return failed(removed.message());
  }
  std::string command;
  // Read back from the registry, so all three actions report what is stored there, not what was
  // meant to be.
  const bool present = ReadEntry(&command);
  return Report(options, present, present ? command : std::string(),
                Say(Text::kAutostartEntry, {kRunKey, kEntryName}));
#else
  const std::string how = Say(Text::kAutostartSystemd);
  // "on" and "off" cannot be carried out here, so they print the way to do it as an error;
  // "status" gives the same text as its note.
  if (action != "status") {
    PrintError(how);
    return kExitUsage;
  }
  return Report(options, false, std::string(), how);
#endif
}

}  // namespace cardlink
