// The host's setup refuses every catalogue, configuration file and working folder of the
// command line that it cannot use, each with the kind of its refusal: a refusal taken for
// success would run the reads with settings other than the user gave.
#include "session/host_setup.h"

#include <filesystem>

#include "gtest/gtest.h"
#include "host/host_settings.h"
#include "session/reader_session.h"
#include "tests/support/test_support.h"

namespace cardlink {
namespace {

TEST(HostSetupTest, WhatCannotBeUsedIsRefusedWithItsKind) {
  HostSettings::SetProgramFolder(CARDLINK_LANG_DIR "/..");
  testsupport::ScratchDir dir;
  const std::string broken = dir.Write("broken.ini", "[.\\cardlink_SDT]\nabc = text\n");
  const std::string config = dir.Write("device.ini", "[port]\nport=1001\n");
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::string lang;
    std::string configFile;
    std::string workdir;
    StatusCode code;
  } cases[] = {
      {"usable", "en", config, here, StatusCode::kOk},
      {"no catalogue of that name", "fr", "", "", StatusCode::kNotFound},
      {"no catalogue file", dir.path() + "/fr.ini", "", "", StatusCode::kNotFound},
      {"catalogue that is a folder", dir.path() + "/", "", "", StatusCode::kInvalidArgument},
      {"catalogue that does not parse", broken, "", "", StatusCode::kInvalidArgument},
      {"no configuration file", "", dir.path() + "/none.ini", "", StatusCode::kNotFound},
      {"configuration that is a folder", "", dir.path(), "", StatusCode::kInvalidArgument},
      {"no working folder", "", "", dir.path() + "/none", StatusCode::kIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = c.lang.empty() ? Status() : SetUpLanguage(c.lang);
    if (status.ok()) {
      ToolOptions options;
      options.configFile = c.configFile;
      options.workdir = c.workdir;
      SessionOptions session;
      status = PrepareHost(options, &session);
    }
    EXPECT_STREQ(StatusCodeName(status.code()), StatusCodeName(c.code)) << status.ToString();
    EXPECT_EQ(status.message().empty(), status.ok()) << status.ToString();
  }
}

}  // namespace
}  // namespace cardlink
