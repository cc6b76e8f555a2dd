// What the diagnosis says of a library file is said in the run's language, the platform's
// findings included.
#include "session/load_diagnosis.h"

#include <string>

#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "session/texts.h"
#include "tests/support/test_support.h"

namespace cardlink {
namespace {

TEST(LoadDiagnosis, WhatALibraryFileIsIsSaidInTheRunsLanguage) {
  testsupport::ScratchDir dir;
  struct Case {
    const char* what;
    std::string path;
    const char* chinese;  // in the Chinese run
    const char* english;  // the same in the English run
  } cases[] = {
      {"an empty file", dir.Write("empty.dll", ""), "空文件", "an empty file"},
      {"a text", dir.Write("text.dll", "[port]\nport=1001\n"), "既不是 ELF 库，也不是 Windows 库",
       "neither an ELF nor a Windows library"},
      {"an ELF header cut short",
       dir.Write("cut.dll", std::string("\x7f"
                                        "ELF\x02",
                                        5)),
       "ELF 文件头不完整", "the ELF header is cut short"},
      {"a folder", dir.path(), "它是一个文件夹", "a folder"},
  };
  for (const char* catalogue : {"zh_CN.ini", "en.ini"}) {
    const bool english = std::string(catalogue) == "en.ini";
    LoadTexts(std::string(CARDLINK_LANG_DIR "/") + catalogue, "");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(catalogue) + ": " + c.what);
      const std::string said = DescribeLibraryFile(c.path);
      EXPECT_NE(said.find(english ? c.english : c.chinese), std::string::npos) << said;
      if (!english) {
        EXPECT_EQ(said.find(c.english), std::string::npos) << said;
      }
    }
  }
  HostSettings::SetTranslationCatalogue("");
}

}  // namespace
}  // namespace cardlink
