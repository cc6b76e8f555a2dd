// cardlink_config_gen: writes the sample configuration files of the program folder and the
// settings table of docs/configuration.md from the module's one key table (sdt_config::kKeys), so
// that the three cannot drift apart from the code.
//
//   cardlink_config_gen device OUT    hardware/<dir>/device.ini: every device key, default set
//   cardlink_config_gen shared OUT    config/hardware.ini: the shared file's key
//   cardlink_config_gen markdown OUT  the settings table of docs/configuration.md
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host_settings.h"
#include "init/device_config.h"

namespace {

using sdt_config::File;
using sdt_config::Key;

std::string DefaultText(const Key& key) {
  if (key.isText) return key.defaultText != nullptr ? key.defaultText : "";
  return std::to_string(key.defaultValue);
}

std::string MomentText(const Key& key) {
  return key.moment == sdt_config::Moment::kEveryInitialization ? "every initialisation"
                                                                : "once per process";
}

// The key table's texts may be GBK (the module's execution character set); files are UTF-8.
std::string Utf8(const char* text) { return text != nullptr ? GbkToUtf8(text) : std::string(); }

// What the key controls, with its maximum where it has one.
std::string ControlsText(const Key& key) {
  std::string text = Utf8(key.controls);
  if (key.maximum != sdt_config::kNoMaximum) {
    text += "; at most " + std::to_string(key.maximum) + ", a larger value counts as " +
            std::to_string(key.maximum);
  }
  return text;
}

// `text` as comment lines of at most 80 columns.
std::string Comment(const std::string& text) {
  std::ostringstream out;
  std::istringstream words(text);
  std::string word;
  std::string line = ";";
  while (words >> word) {
    if (line.size() > 1 && line.size() + 1 + word.size() > 80) {
      out << line << "\n";
      line = ";";
    }
    line += " " + word;
  }
  out << line << "\n";
  return out.str();
}

std::string ProfileFile(File file) {
  std::ostringstream out;
  if (file == File::kDevice) {
    out << "; Device configuration of the cardlink_SDT reader: hardware/<device dir>/device.ini\n"
           "; in the program folder (the host names it with getDevConfigFile; cardlink --config\n"
           "; names another). Every key the module reads stands here with its default, so this\n"
           "; file behaves like no file at all. Settings read \"once per process\" take effect\n"
           "; when the host restarts; the others at the next initialisation.\n";
  } else {
    out << "; Shared hardware file of the host: .\\config\\hardware.ini, relative to the folder\n"
           "; the host works in (cardlink: the current folder, or --workdir). Read once per\n"
           "; process.\n";
  }
  std::string section;
  for (const Key& key : sdt_config::kKeys) {
    if (key.file != file) continue;
    if (section != key.section) {
      section = key.section;
      out << "\n[" << section << "]\n";
    }
    out << Comment(ControlsText(key) + " (" + MomentText(key) + ")");
    out << key.name << "=" << DefaultText(key) << "\n";
  }
  return out.str();
}

std::string MarkdownTable() {
  std::ostringstream out;
  out << "| file | section | key | default | read | controls |\n"
         "|---|---|---|---|---|---|\n";
  for (const Key& key : sdt_config::kKeys) {
    std::string controls = ControlsText(key);
    for (char& c : controls) {
      if (c == '|') c = '/';
    }
    out << "| " << (key.file == File::kDevice ? "device.ini" : "config/hardware.ini") << " | "
        << key.section << " | `" << key.name << "` | " << (key.isText ? "\"" : "")
        << DefaultText(key) << (key.isText ? "\"" : "") << " | " << MomentText(key) << " | "
        << controls << " |\n";
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cardlink_config_gen device|shared|markdown OUT\n");
    return 2;
  }
  std::string what = argv[1];
  std::string text;
  if (what == "device") {
    text = ProfileFile(File::kDevice);
  } else if (what == "shared") {
    text = ProfileFile(File::kShared);
  } else if (what == "markdown") {
    text = MarkdownTable();
  } else {
    std::fprintf(stderr, "cardlink_config_gen: unknown output %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cardlink_config_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
