// pnxMoveFile on real files.
#include <gtest/gtest.h>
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

TEST(MoveFile, MovesAcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux; the scratch folder usually is not.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  testsupport::ScratchDir dir;
  std::string from = dir.Write("photo.bmp", "bytes");
  std::string to = "/dev/shm/cardlink-move-" + std::to_string(::getpid()) + "/P.bmp";
  ASSERT_EQ(pnxMoveFile(from, to, true), 1);
  EXPECT_EQ(Read(to), "bytes");
  EXPECT_FALSE(std::filesystem::exists(from));
  std::filesystem::remove_all(std::filesystem::path(to).parent_path());
}

}  // namespace
