// Library files read from their headers: each kind of bad file, the word size and machine of
// good ones, truncated copies of a real library refused by LoadLibraryA with the reason kept,
// and the stand-ins' export tables.
#include "platform/library_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/library_load.h"
#include "platform/windows_api.h"
#include "tests/support/library_images.h"
#include "tests/support/test_support.h"

namespace {

using platform::LibraryFile;
using platform::LibraryFileInfo;
using platform::LibraryFileKind;
using platform::LibraryFormat;
using namespace testsupport;

const std::string kStandinFolder = CARDLINK_STANDIN_DIR;
const std::string kRealLibrary = kStandinFolder + "/WltRS.dll";

struct FileCase {
  const char* name;
  std::string content;  // written to the file unless the case makes its own
  LibraryFileKind kind;
  LibraryFormat format;
  int bits;
  unsigned machine;
};

TEST(LibraryFileTest, TellsEveryKindOfFile) {
  ScratchDir dir;
  const std::string real = ReadFile(kRealLibrary);
  ASSERT_GT(real.size(), 20000u) << kRealLibrary;
  const std::vector<FileCase> cases = {
      {"empty", "", LibraryFileKind::kNotALibrary, LibraryFormat::kUnknown, 0, 0},
      {"text", "[port]\nport=1001\n", LibraryFileKind::kNotALibrary, LibraryFormat::kUnknown, 0, 0},
      {"elf32", ElfImage(32, kElfMachineI386), LibraryFileKind::kLibrary, LibraryFormat::kElf, 32,
       kElfMachineI386},
      {"elf64", ElfImage(64, kElfMachineX86_64), LibraryFileKind::kLibrary, LibraryFormat::kElf, 64,
       kElfMachineX86_64},
      {"elf-arm", ElfImage(64, kElfMachineAArch64), LibraryFileKind::kLibrary, LibraryFormat::kElf,
       64, kElfMachineAArch64},
      {"elf-program", ElfImage(64, kElfMachineX86_64, kElfExecutable),
       LibraryFileKind::kNotALibrary, LibraryFormat::kElf, 64, kElfMachineX86_64},
      {"elf-header-only", ElfImage(64, kElfMachineX86_64).substr(0, 40),
       LibraryFileKind::kTruncated, LibraryFormat::kElf, 64, 0},
      {"elf-segment-cut", ElfImage(32, kElfMachineI386).substr(0, 300), LibraryFileKind::kTruncated,
       LibraryFormat::kElf, 32, kElfMachineI386},
      {"pe32", PeImage(32, kPeMachineI386), LibraryFileKind::kLibrary, LibraryFormat::kPe, 32,
       kPeMachineI386},
      {"pe64", PeImage(64, kPeMachineAmd64), LibraryFileKind::kLibrary, LibraryFormat::kPe, 64,
       kPeMachineAmd64},
      {"pe-program", PeImage(32, kPeMachineI386, false), LibraryFileKind::kNotALibrary,
       LibraryFormat::kPe, 32, kPeMachineI386},
      {"pe-section-cut", PeImage(64, kPeMachineAmd64).substr(0, 0x500), LibraryFileKind::kTruncated,
       LibraryFormat::kPe, 64, kPeMachineAmd64},
      {"dos-stub", "MZ" + std::string(100, '\0'), LibraryFileKind::kNotALibrary, LibraryFormat::kPe,
       0, 0},
      {"real-2000", real.substr(0, 2000), LibraryFileKind::kTruncated,
       LibraryFile::ThisProcess().format, LibraryFile::ThisProcess().bits,
       LibraryFile::ThisProcess().machine},
      {"real-5000", real.substr(0, 5000), LibraryFileKind::kTruncated,
       LibraryFile::ThisProcess().format, LibraryFile::ThisProcess().bits,
       LibraryFile::ThisProcess().machine},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFileInfo info = LibraryFile::Inspect(dir.Write(c.name, c.content));
    EXPECT_EQ(c.kind, info.kind) << LibraryFile::DetailText(info.detail);
    EXPECT_EQ(c.format, info.format);
    EXPECT_EQ(c.bits, info.bits);
    if (c.machine != 0) {
      EXPECT_EQ(c.machine, info.machine);
    }
    if (c.kind != LibraryFileKind::kLibrary) {
      EXPECT_NE(info.detail, platform::LibraryFileDetail::kNone);
    }
    const LibraryFileInfo self = LibraryFile::ThisProcess();
    EXPECT_EQ(c.kind == LibraryFileKind::kLibrary && c.format == self.format &&
                  c.bits == self.bits && c.machine == self.machine,
              LibraryFile::FitsThisProcess(info));
  }
  EXPECT_EQ(LibraryFileKind::kMissing, LibraryFile::Inspect(dir.path() + "/none").kind);
  EXPECT_EQ(LibraryFileKind::kNotAFile, LibraryFile::Inspect(dir.path()).kind);

  // The real library itself is whole and made for this process.
  LibraryFileInfo whole = LibraryFile::Inspect(kRealLibrary);
  EXPECT_EQ(LibraryFileKind::kLibrary, whole.kind) << LibraryFile::DetailText(whole.detail);
  EXPECT_TRUE(LibraryFile::FitsThisProcess(whole));
}

// Truncated copies of a real library (dlopen would map them and die of SIGBUS), libraries of
// the other word size and files of the other system all fail to load, each with its path
// and the reason kept.
TEST(LibraryLoadTest, RefusedLoadsKeepPathAndReason) {
  ScratchDir dir;
  const std::string real = ReadFile(kRealLibrary);
  struct LoadCase {
    const char* name;
    std::string content;
    const char* posixReason;  // a part of the reason on POSIX
  };
  const std::vector<LoadCase> cases = {
      {"cut-2000.dll", real.substr(0, 2000), "file too short"},
      {"cut-5000.dll", real.substr(0, 5000), "file too short"},
      {"other-bits.dll",
       sizeof(void*) == 8 ? ElfImage(32, kElfMachineI386) : ElfImage(64, kElfMachineX86_64),
       sizeof(void*) == 8 ? "wrong ELF class: ELFCLASS32" : "wrong ELF class: ELFCLASS64"},
      {"other-machine.dll", ElfImage(static_cast<int>(sizeof(void*) * 8), kElfMachineAArch64),
       "for machine AArch64"},
      {"windows.dll", OtherBitnessPeImage(), "a Windows DLL"},
      {"text.dll", "not a library\n", "invalid ELF header"},
  };
  platform::ForgetLibraryLoadFailure();
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.content);
    HMODULE module = platform::LoadLibraryKeepingReason(path.c_str());
    EXPECT_EQ(nullptr, module);
    if (module != nullptr) FreeLibrary(module);
    platform::LibraryLoadFailure failure;
    ASSERT_TRUE(platform::LastLibraryLoadFailure(&failure));
    EXPECT_EQ(path, failure.path);
#if defined(_WIN32)
    EXPECT_NE(0u, failure.code);
    EXPECT_FALSE(failure.reason.empty());
#else
    EXPECT_NE(std::string::npos, failure.reason.find(c.posixReason)) << failure.reason;
#endif
  }

  // A missing file: the system's own words.
  const std::string missing = dir.path() + "/missing.dll";
  EXPECT_EQ(nullptr, platform::LoadLibraryKeepingReason(missing.c_str()));
  platform::LibraryLoadFailure failure;
  ASSERT_TRUE(platform::LastLibraryLoadFailure(&failure));
  EXPECT_EQ(missing, failure.path);
#if defined(_WIN32)
  EXPECT_EQ(126u, failure.code);  // ERROR_MOD_NOT_FOUND
#else
  EXPECT_NE(std::string::npos, failure.reason.find("No such file")) << failure.reason;
#endif
  platform::ForgetLibraryLoadFailure();
  EXPECT_FALSE(platform::LastLibraryLoadFailure(&failure));
}

#if !defined(_WIN32)
// A library's headers are read at its first load only, but the file at the path is what is
// judged: another file put at the path of a load that went well, cut short, is refused at the
// next load, and a whole copy put back loads again.
TEST(LibraryLoadTest, APathLoadedBeforeIsLookedAtAgainWhenItsFileChanged) {
  ScratchDir dir;
  // The simulator's library needs no library of ours beside it, wherever a copy of it lies.
  const std::string real = ReadFile(kStandinFolder + "/../../libsdtsim.so");
  const std::string path = dir.Write("again.dll", real);
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(nullptr, module);
  FreeLibrary(module);

  struct Change {
    const char* name;
    std::string content;
    bool loads;
  } changes[] = {
      {"cut in place", real.substr(0, 5000), false},
      {"whole again", real, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Put in place as an installer does, by renaming: the copy loaded before may still be
    // mapped (a library with unique symbols stays after its FreeLibrary), and cutting that
    // file in place would pull its pages from under it.
    ASSERT_EQ(0, std::rename(dir.Write("new.dll", change.content).c_str(), path.c_str()));
    module = LoadLibraryA(path.c_str());
    EXPECT_EQ(change.loads, module != nullptr);
    if (module != nullptr) FreeLibrary(module);
  }
}

// On POSIX the module's own LoadLibraryA keeps the reason, not only the host's wrapper; a bare
// name is dlopen's to search for, whatever file of that name lies in the current folder.
TEST(LibraryLoadTest, PosixLoadLibraryKeepsTheReasonItself) {
  ScratchDir dir;
  const std::string path = dir.Write("cut.dll", ReadFile(kRealLibrary).substr(0, 5000));
  platform::ForgetLibraryLoadFailure();
  EXPECT_EQ(nullptr, LoadLibraryA(path.c_str()));
  platform::LibraryLoadFailure failure;
  ASSERT_TRUE(platform::LastLibraryLoadFailure(&failure));
  EXPECT_EQ(path, failure.path);
  EXPECT_EQ(0u, failure.code);

  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  dir.Write("libc.so.6", "not a library\n");
  HMODULE libc = LoadLibraryA("libc.so.6");
  std::filesystem::current_path(before);
  EXPECT_NE(nullptr, libc);
  if (libc != nullptr) FreeLibrary(libc);
}
#endif

// The stand-ins export exactly the names the module binds and the simulated reader's mark,
// undecorated (no _name@8 of stdcall), on both word sizes and both systems: GetProcAddress
// looks the plain names up. (An ELF library also exports the C++ functions it instantiates
// inline: not counted, unless they bear an entry's name.)
std::vector<std::string> OwnExports(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& name : LibraryFile::Exports(path)) {
    const bool entryName =
        name.find("SDT") != std::string::npos || name.find("GetBmp") != std::string::npos;
    if (name.rfind("_Z", 0) != 0 || entryName) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StandinExportsTest, ExactlyThePlainEntryNames) {
  std::vector<std::string> sdtapi = OwnExports(kStandinFolder + "/sdtapi.dll");
  const std::vector<std::string> expected = {
      "SDTSIM_SimulatedReader", "SDT_ClosePort",      "SDT_GetCOMBaud",         "SDT_GetSAMID",
      "SDT_GetSAMIDToStr",      "SDT_GetSAMStatus",   "SDT_OpenPort",           "SDT_ReadBaseMsg",
      "SDT_ReadFPMsg",          "SDT_ReadIINSNDN",    "SDT_ReadIINSNDNToASCII", "SDT_ReadMngInfo",
      "SDT_ReadNewAppMsg",      "SDT_ResetSAM",       "SDT_SelectIDCard",       "SDT_SetCOMBaud",
      "SDT_SetMaxRFByte",       "SDT_StartFindIDCard"};
  EXPECT_EQ(expected, sdtapi);
  EXPECT_EQ((std::vector<std::string>{"GetBmp", "SDTSIM_SimulatedReader"}),
            OwnExports(kStandinFolder + "/WltRS.dll"));
}

}  // namespace
