// The head-file name in its buffer: cut to the buffer with its NUL, cleared by an empty name,
// and never read past the buffer.
#include "plugin/head_file_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(HeadFileNameTest, NameIsCutToTheBufferAndClearedByAnEmptyOne) {
  constexpr size_t kSize = 16;
  struct Case {
    const char* name;
    std::string stored;
    std::string loaded;
  };
  const Case cases[] = {
      {"a short name", "img\\P1.bmp", "img\\P1.bmp"},
      {"the buffer's size less one", std::string(kSize - 1, 'n'), std::string(kSize - 1, 'n')},
      {"the buffer's size", std::string(kSize, 'n'), std::string(kSize - 1, 'n')},
      {"longer", std::string(3 * kSize, 'n'), std::string(kSize - 1, 'n')},
      {"empty after a long one", "", ""},
  };
  char buffer[kSize + 1];
  std::memset(buffer, 'Z', sizeof buffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdt_plugin::StoreHeadFileName(buffer, kSize, c.stored);
    EXPECT_EQ(sdt_plugin::LoadHeadFileName(buffer, kSize), c.loaded);
    EXPECT_EQ(buffer[kSize - 1], '\0');
    EXPECT_EQ(buffer[kSize], 'Z') << "written past the buffer";
  }
}

TEST(HeadFileNameTest, UnterminatedBufferIsReadOnlyToItsSize) {
  char buffer[8];
  std::memset(buffer, 'n', sizeof buffer);
  EXPECT_EQ(sdt_plugin::LoadHeadFileName(buffer, sizeof buffer), std::string(8, 'n'));
}

}  // namespace
