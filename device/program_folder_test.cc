// The second search place: this executable lives in its own program folder (bin/progfolder),
// which holds copies of the stand-ins, so no other test sees libraries in its program folder.
#include <gtest/gtest.h>

#include "tests/support/reader_fixture.h"

namespace {

using testsupport::ExecutableFolder;
using testsupport::LibraryMapped;

class ProgramFolderTest : public ReaderFixture {};

TEST_F(ProgramFolderTest, LibrariesOnlyInProgramFolderAreFoundSecond) {
  NewReader("no-such-device-dir");
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_TRUE(LibraryMapped(ExecutableFolder() + "/sdtapi.dll"));
  EXPECT_TRUE(LibraryMapped(ExecutableFolder() + "/WltRS.dll"));
  reader->terminate_impl();
  EXPECT_FALSE(LibraryMapped("sdtapi.dll"));
}

TEST_F(ProgramFolderTest, PerDeviceCopiesWinOverProgramFolder) {
  testsupport::StandinDeviceDir dir("both", true, true);
  NewReader(dir.name());
  ASSERT_TRUE(reader->initialize_impl());
  EXPECT_TRUE(LibraryMapped(dir.path() + "/sdtapi.dll"));
  EXPECT_TRUE(LibraryMapped(dir.path() + "/WltRS.dll"));
  EXPECT_FALSE(LibraryMapped(ExecutableFolder() + "/sdtapi.dll"));
  reader->terminate_impl();
}

}  // namespace
