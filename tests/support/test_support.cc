#include "tests/support/test_support.h"

#if defined(_WIN32)
#include <io.h>

#include "platform/windows_api.h"
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/host_settings.h"

namespace testsupport {

std::string Gbk(const std::string& utf8) { return Utf8ToGbk(utf8); }
std::string Utf8(const std::string& gbk) { return GbkToUtf8(gbk); }

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cardlink-XXXXXX").string();
#if defined(_WIN32)
  // No mkdtemp: _mktemp_s names a folder that CreateDirectoryA then claims.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    std::string name = pattern;
    if (_mktemp_s(name.data(), name.size() + 1) == 0 && CreateDirectoryA(name.c_str(), nullptr)) {
      path_ = name;
    }
  }
#else
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : "";
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

std::string ExecutableFolder() {
#if defined(_WIN32)
  char path[MAX_PATH * 4] = {0};
  GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(path).parent_path().string();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

}  // namespace testsupport
