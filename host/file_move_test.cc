// pnxMoveFile on real files, on one file system and across two.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/utility.h"
#include "tests/support/test_support.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(MoveFile, CreatesTheMissingFolderAndReplaces) {
  testsupport::ScratchDir dir;
  std::string from = dir.Write("photo.bmp", "first");
  std::string to = dir.path() + "\\img\\P1.bmp";  // backslashes, folder not there yet
  ASSERT_EQ(pnxMoveFile(from, to, true), 1);
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_EQ(Read(dir.path() + "/img/P1.bmp"), "first");

  from = dir.Write("photo.bmp", "second");
  ASSERT_EQ(pnxMoveFile(from, to, true), 1);
  EXPECT_EQ(Read(dir.path() + "/img/P1.bmp"), "second");
  EXPECT_FALSE(std::filesystem::exists(from));
}

TEST(MoveFile, RefusesWithoutReplaceAndWithoutSource) {
  testsupport::ScratchDir dir;
  std::string from = dir.Write("a", "new");
  std::string to = dir.Write("b", "old");
  EXPECT_EQ(pnxMoveFile(from, to, false), 0);
  EXPECT_EQ(Read(to), "old");
  EXPECT_EQ(Read(from), "new");
  EXPECT_EQ(pnxMoveFile(dir.path() + "/missing", dir.path() + "/c", true), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/c"));
}

// A plain move to another file system: a copy, then the source goes. Under Wine, drive Z: is
// the POSIX root, so Z:\\dev\\shm is a tmpfs there too.
TEST(MoveFile, MovesAcrossFileSystems) {
#if defined(_WIN32)
  const std::string shm = "Z:\\dev\\shm";
#else
  const std::string shm = "/dev/shm";
#endif
  if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no " << shm;
  testsupport::ScratchDir dir;
  std::string from = dir.Write("photo.bmp", "bytes");
  std::string to = shm + "/cardlink-move-" + std::to_string(::getpid()) + "/P.bmp";
  ASSERT_EQ(pnxMoveFile(from, to, true), 1);
  EXPECT_EQ(Read(to), "bytes");
  EXPECT_FALSE(std::filesystem::exists(from));
  EXPECT_FALSE(std::filesystem::exists(to + ".moving"));
  std::filesystem::remove_all(std::filesystem::path(to).parent_path());
}

#if !defined(_WIN32)
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The folders the move makes hold holders' photos: their owner's only. A folder that is there
// keeps its mode.
TEST(MoveFile, NewFoldersAreTheOwnersOnly) {
  testsupport::ScratchDir dir;
  ASSERT_EQ(pnxMoveFile(dir.Write("a", "x"), dir.path() + "/img/sub/P1.bmp", true), 1);
  EXPECT_EQ(ModeOf(dir.path() + "/img"), 0700u);
  EXPECT_EQ(ModeOf(dir.path() + "/img/sub"), 0700u);
  std::filesystem::create_directory(dir.path() + "/shared");
  chmod((dir.path() + "/shared").c_str(), 0755);
  ASSERT_EQ(pnxMoveFile(dir.Write("b", "x"), dir.path() + "/shared/P2.bmp", true), 1);
  EXPECT_EQ(ModeOf(dir.path() + "/shared"), 0755u);
}

// What lies in the way of a move, on the same file system and across file systems (where the
// copy goes to a partial file beside the target): nothing is written through a link, a link
// is never what ends up filed, and a folder in the way refuses the move.
struct InTheWay {
  const char* name;
  void (*plant)(const std::string& target, const std::string& outside);
  int sameDisk;  // pnxMoveFile's result
  int acrossDisks;
};

TEST(MoveFile, NothingInTheWayIsWrittenThrough) {
  const InTheWay cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, 1, 1},
      {"a link as the target",
       [](const std::string& t, const std::string& o) { symlink(o.c_str(), t.c_str()); }, 1, 1},
      {"a dangling link as the target",
       [](const std::string& t, const std::string& o) {
         symlink((o + ".none").c_str(), t.c_str());
       },
       1, 1},
      {"a link as the partial file",
       [](const std::string& t, const std::string& o) {
         symlink(o.c_str(), (t + ".moving").c_str());
       },
       1, 1},
      {"a folder as the target",
       [](const std::string& t, const std::string&) { std::filesystem::create_directory(t); }, 0,
       0},
      {"a folder as the partial file",
       [](const std::string& t, const std::string&) {
         std::filesystem::create_directory(t + ".moving");
       },
       1, 0},
  };
  testsupport::ScratchDir dir;
  testsupport::ScratchDir outsideDir;
  const std::string outside = outsideDir.Write("outside", "not to be written");
  testsupport::FolderOnAnotherDisk other(dir.path() + "/other");
  if (other.path().empty())
    GTEST_SKIP() << "moves across file systems not tried: " << other.reason();
  for (const bool across : {false, true}) {
    for (const InTheWay& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (across ? ", across file systems" : ", same file system"));
      const std::string folder = across ? other.path() + "/img" : dir.path() + "/img";
      std::filesystem::remove_all(folder);
      std::filesystem::create_directory(folder);
      const std::string target = folder + "/P1.bmp";
      c.plant(target, outside);
      const std::string from = dir.Write("photo.bmp", "the photo");
      chmod(from.c_str(), 0600);
      const int expected = across ? c.acrossDisks : c.sameDisk;
      EXPECT_EQ(pnxMoveFile(from, target, true), expected);
      EXPECT_EQ(Read(outside), "not to be written");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outsideDir.path()),
                              std::filesystem::directory_iterator()),
                1);
      if (expected == 1) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
        EXPECT_EQ(Read(target), "the photo");
        EXPECT_EQ(ModeOf(target), 0600u);
        EXPECT_FALSE(std::filesystem::exists(from));
      } else {
        EXPECT_EQ(Read(from), "the photo");
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
      }
      // No partial copy is left behind, and only the planted one stays.
      const auto partial = std::filesystem::symlink_status(target + ".moving");
      EXPECT_FALSE(std::filesystem::is_regular_file(partial));
    }
  }
}

// A link is not a file to move: it stays where it is.
TEST(MoveFile, ALinkIsNotMoved) {
  testsupport::ScratchDir dir;
  const std::string file = dir.Write("file", "x");
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(pnxMoveFile(link, dir.path() + "/moved", true), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path() + "/moved")));
}
#endif

}  // namespace
