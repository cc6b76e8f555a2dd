// Temporary folders.
#include "session/temporary_folder.h"

#include <filesystem>
#include <random>

namespace cardlink {

std::string MakeTemporaryFolder(const std::string& prefix) {
  std::random_device random;
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return std::string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = base / (prefix + std::to_string(random()));
    // create_directory is false, not an error, when the folder exists already: never shared.
    if (std::filesystem::create_directory(folder, error)) return folder.string();
  }
  return std::string();
}

}  // namespace cardlink
