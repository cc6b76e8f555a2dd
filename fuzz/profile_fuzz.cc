// The profile readers over any file: the input is written as an INI file, then the keys the
// module reads are looked up (and one named by the input itself), as integers and as strings
// into buffers of several sizes, each a heap block of exactly that size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/utility.h"

namespace {

// The file every input is written to, in the temporary folder, removed when the run ends. The
// name is never destroyed, so that the exit handler can still use it.
const std::string& ProfilePath() {
  static const std::string* const path = [] {
    const auto* made =
        new std::string((std::filesystem::temp_directory_path() /
                         ("cardlink-profile-fuzz-" + std::to_string(getpid()) + ".ini"))
                            .string());
    std::atexit([] { std::remove(ProfilePath().c_str()); });
    return made;
  }();
  return *path;
}

struct Key {
  std::string section;
  std::string key;
};

void ReadKey(const Key& key, const char* file) {
  pnxGetPrivateProfileInt(key.section.c_str(), key.key.c_str(), -1, file);
  for (unsigned long size : {1ul, 8ul, 4096ul}) {
    std::unique_ptr<char[]> buffer(new char[size]);
    unsigned long length = pnxGetPrivateProfileString(key.section.c_str(), key.key.c_str(),
                                                      "default value", buffer.get(), size, file);
    FUZZ_CHECK(length < size);
    FUZZ_CHECK(buffer[length] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ProfilePath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::vector<Key> keys = {{"port", "fix"},
                           {"port", "start"},
                           {"port", "baud"},
                           {"PORT", "OPENINIF"},
                           {"common", "debug"},
                           {"common", "try-find-card-count"},
                           {"common", "read-delay"},
                           {"COMMON", "OPEN_WHEN_EACH_READ"},
                           {"", ""},
                           {"missing", "key"}};
  // A key named by the input: the text before the first '=' of the first line, in section
  // "port" (the inputs that matter most name real keys).
  std::string first(reinterpret_cast<const char*>(data), size);
  first = first.substr(0, first.find_first_of("\r\n"));
  keys.push_back({"port", first.substr(0, first.find('='))});
  for (const Key& key : keys) ReadKey(key, path.c_str());
  // The same file named with backslashes.
  std::string windowsPath = path;
  for (char& c : windowsPath) {
    if (c == '/') c = '\\';
  }
  ReadKey(keys[0], windowsPath.c_str());
  return 0;
}
