// What reaches the module from outside, from the host's platform and the file system, as a
// host's own may give it: a program path that fills the buffer without a NUL (older Windows), a
// profile value that fills all the bytes it is given, a working folder on a file system that
// keeps no modes. This executable stands in for GetModuleFileNameA, pnxGetPrivateProfileString
// and fchmod where the module calls them (the linker's --wrap, so POSIX only); each passes the
// call on unless a case says otherwise. Run under AddressSanitizer, a read past a buffer fails
// the case.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/utility.h"
#include "platform/windows_api.h"
#include "sim/sim.h"
#include "tests/support/read_fixture.h"

namespace {

// How the stand-ins answer while a case runs; 0 / false: as the real functions.
enum class ModulePath { kReal, kFillsWithoutNul, kFillsWithNul };
std::atomic<ModulePath> g_modulePath{ModulePath::kReal};
std::atomic<bool> g_profileFillsTheBuffer{false};
std::atomic<int> g_fchmodErrno{0};

}  // namespace

extern "C" {

DWORD __real_GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
unsigned long __real__Z26pnxGetPrivateProfileStringPKcS0_S0_PcmS0_(const char*, const char*,
                                                                   const char*, char*,
                                                                   unsigned long, const char*);
int __real_fchmod(int fd, mode_t mode);

// The real path, then 'a's up to the buffer's end: with or without a NUL in its last byte.
DWORD __wrap_GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  const ModulePath how = g_modulePath.load();
  const DWORD length = __real_GetModuleFileNameA(module, buffer, size);
  if (how == ModulePath::kReal || length == 0) return length;
  std::memset(buffer + length, 'a', size - length);
  if (how == ModulePath::kFillsWithNul) buffer[size - 1] = '\0';
  return size;
}

// "OPEN_WHEN_EACH_READ" as 1, written as zeros and a 1 over every byte given, with no NUL.
unsigned long __wrap__Z26pnxGetPrivateProfileStringPKcS0_S0_PcmS0_(const char* section,
                                                                   const char* key,
                                                                   const char* defaultValue,
                                                                   char* buffer, unsigned long size,
                                                                   const char* file) {
  if (!g_profileFillsTheBuffer || size == 0 || std::strcmp(key, "OPEN_WHEN_EACH_READ") != 0) {
    return __real__Z26pnxGetPrivateProfileStringPKcS0_S0_PcmS0_(section, key, defaultValue, buffer,
                                                                size, file);
  }
  std::memset(buffer, '0', size);
  buffer[size - 1] = '1';
  return size;
}

int __wrap_fchmod(int fd, mode_t mode) {
  const int refusal = g_fchmodErrno.load();
  if (refusal == 0) return __real_fchmod(fd, mode);
  errno = refusal;
  return -1;
}

}  // extern "C"

namespace {

using sdtsim::Simulator;
using testsupport::Gbk;

class HostInputTest : public readtest::ReadFixture {
 protected:
  void TearDown() override {
    g_modulePath = ModulePath::kReal;
    g_profileFillsTheBuffer = false;
    g_fchmodErrno = 0;
    ReadFixture::TearDown();
  }
};

// A program path that fills the buffer was cut short: the module loads nothing from its folder
// (which is another folder, or none) and says that the libraries could not be loaded. No byte
// past the buffer is read.
TEST_F(HostInputTest, ModulePathThatFillsTheBufferLoadsNothing) {
  for (ModulePath how : {ModulePath::kFillsWithoutNul, ModulePath::kFillsWithNul}) {
    SCOPED_TRACE(how == ModulePath::kFillsWithoutNul ? "without a NUL" : "with a NUL");
    ClearAll();
    g_modulePath = how;
    EXPECT_FALSE(Initialize());
    g_modulePath = ModulePath::kReal;
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, Gbk("加载标准身份证阅读器模块失败！"));
    EXPECT_TRUE(Simulator::Instance().Journal().empty());
    EXPECT_TRUE(testsupport::ReachesNoVendor(*reader));
  }
  // The same reader binds once the path fits.
  EXPECT_TRUE(Initialize());
}

// A profile value that fills every byte the module gives the reader, with no NUL: the module
// reads it within its buffer, as the 1 it says, and reopens the port before the read.
TEST_F(HostInputTest, ProfileValueThatFillsTheBufferIsReadWithinIt) {
  ASSERT_TRUE(Initialize());
  ClearAll();
  g_profileFillsTheBuffer = true;
  std::vector<std::string> out;
  EXPECT_TRUE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
  const std::vector<std::string> journal = testsupport::JournalText();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "SDT_ClosePort(1001)");
  EXPECT_EQ(journal[1], "SDT_OpenPort(1001)");
}

// A working folder whose file system keeps no modes refuses the photo's mode: the photo is filed
// all the same and the trace says so once. A refusal for another reason, or one for a file that
// is not the process's own (planted before the decoder wrote it), still files nothing.
TEST_F(HostInputTest, PhotoFiledWhereTheFileSystemKeepsNoModes) {
  ASSERT_TRUE(Initialize());
  const std::string notKept =
      Gbk("CCardReader_SDT::GetPersonMsgA 工作目录的文件系统不保存文件权限");
  int said = 0;
  for (int refusal : {EPERM, ENOTSUP, EROFS}) {
    SCOPED_TRACE(std::strerror(refusal));
    ClearAll();
    std::filesystem::remove_all("img");
    g_fchmodErrno = refusal;
    std::vector<std::string> out;
    EXPECT_TRUE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
    g_fchmodErrno = 0;
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 144));
    EXPECT_EQ(reader->getHeadFileName(), "img\\P110105199003071239.bmp");
    EXPECT_GT(readtest::FileSize("img/P110105199003071239.bmp"), 0);
    for (const std::string& message : traceMessages()) said += message.rfind(notKept, 0) == 0;
  }
  EXPECT_EQ(said, 1);

  struct Case {
    const char* what;
    int refusal;
    bool planted;
  };
  const Case refused[] = {{"another refusal", EIO, false}, {"a planted file", EPERM, true}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    if (c.planted && geteuid() != 0) continue;  // planting another user's file wants root
    ClearAll();
    std::filesystem::remove_all("img");
    if (c.planted) {
      // Under the decoder's name, before it writes: it writes into the file that is there.
      Simulator::Instance().ScriptAction("GetBmp", [] {
        std::ofstream("zp.bmp") << "";
        ASSERT_EQ(chown("zp.bmp", 12345, 12345), 0);
      });
    }
    g_fchmodErrno = c.refusal;
    std::vector<std::string> out;
    EXPECT_TRUE(reader->readCard(out, HW_CARD_2ND_ID, false, 0));
    g_fchmodErrno = 0;
    EXPECT_TRUE(testsupport::LastResultIs(*reader, 244));
    EXPECT_EQ(reader->getHeadFileName(), "");
    EXPECT_EQ(readtest::FileSize("img/P110105199003071239.bmp"), -1);
  }
}

}  // namespace
