// The private folder of the service's reads and the photos it keeps.
#include "serve/photo_keeping.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "session/texts.h"

namespace cardlink {
namespace {

namespace fs = std::filesystem;

// The module's working files of a read, in its working folder.
const char* const kWorkingFiles[] = {"zp.wlt", "zp.bmp", "photo.bmp"};

// A new folder under `parent` that only this user may enter; empty if none could be made.
std::string MakePrivateFolder(const std::string& parent) {
#if defined(_WIN32)
  // The temporary folder of a Windows user is that user's own.
  std::random_device random;
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = fs::path(parent) / ("cardlink-serve-" + std::to_string(random()));
    if (fs::create_directory(folder, error)) return folder.string();
  }
  return std::string();
#else
  std::string name = parent + "/cardlink-serve-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkdtemp makes it with mode 0700 and never takes a folder that is there.
  return mkdtemp(buffer.data()) == nullptr ? std::string() : std::string(buffer.data());
#endif
}

std::string RuntimeParent() {
#if !defined(_WIN32)
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code missing;
  if (runtime != nullptr && runtime[0] == '/' && fs::is_directory(runtime, missing)) return runtime;
#endif
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  return error ? std::string() : temporary.string();
}

}  // namespace

PhotoKeeping::PhotoKeeping(std::string startFolder, int keepDays)
    : startFolder_(std::move(startFolder)), keepDays_(keepDays) {}

PhotoKeeping::~PhotoKeeping() {
  if (folder_.empty()) return;
  std::error_code error;
  fs::remove_all(folder_, error);
}

Status PhotoKeeping::Prepare(const std::string& runtimeParent) {
  const std::string parent = runtimeParent.empty() ? RuntimeParent() : runtimeParent;
  folder_ = parent.empty() ? std::string() : MakePrivateFolder(parent);
  if (folder_.empty()) {
    return Status::IoError(Say(Text::kServeNoReadFolder,
                               {parent.empty() ? Say(Text::kServeTemporaryFolder) : parent}));
  }
  std::error_code failed;
  const fs::path shared = fs::path(startFolder_) / "config" / "hardware.ini";
  if (fs::exists(shared, failed)) {
    fs::create_directory(fs::path(folder_) / "config", failed);
    fs::copy_file(shared, fs::path(folder_) / "config" / "hardware.ini", failed);
    if (failed) {
      return Status::IoError(
          Say(Text::kServeCannotCopy, {shared.string(), folder_, failed.message()}));
    }
  }
  if (keepDays_ > 0) {
    fs::create_directories(keptFolder(), failed);
    fs::permissions(keptFolder(), fs::perms::owner_all, failed);
    if (!fs::is_directory(keptFolder(), failed)) {
      return Status::IoError(Say(Text::kServeCannotMakeKept, {keptFolder()}));
    }
  }
  return Status::Ok();
}

void PhotoKeeping::AfterRead() const {
  std::error_code error;
  for (const char* name : kWorkingFiles) fs::remove(fs::path(folder_) / name, error);
  const fs::path img = fs::path(folder_) / "img";
  for (fs::directory_iterator it(img, error), end; !error && it != end; it.increment(error)) {
    const fs::path photo = it->path();
    if (keepDays_ > 0) {
      // Copied, then removed: the private folder is often on another file system.
      std::error_code copied;
      fs::copy_file(photo, fs::path(keptFolder()) / photo.filename(),
                    fs::copy_options::overwrite_existing, copied);
    }
    std::error_code removed;
    fs::remove_all(photo, removed);
  }
}

int PhotoKeeping::RemoveExpired(std::chrono::system_clock::time_point now) const {
  if (keepDays_ <= 0) return 0;
  // The file clock is not the system clock everywhere: the age is taken on the file clock.
  const auto fileNow = fs::file_time_type::clock::now();
  const auto age = std::chrono::duration_cast<fs::file_time_type::duration>(
      std::chrono::hours(24) * keepDays_ + (std::chrono::system_clock::now() - now));
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(keptFolder(), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code failed;
    if (!it->is_regular_file(failed)) continue;
    const auto written = it->last_write_time(failed);
    if (!failed && fileNow - written > age && fs::remove(it->path(), failed)) ++removed;
  }
  return removed;
}

}  // namespace cardlink
