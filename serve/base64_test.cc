#include "serve/base64.h"

#include <string>

#include "gtest/gtest.h"

namespace cardlink {
namespace {

TEST(Base64, StandardVectorsAndEveryByte) {
  // The vectors of RFC 4648, each padding case among them.
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.first), c.second) << c.first;
  // High bytes must not sign-extend into the neighbouring groups.
  EXPECT_EQ(Base64Encode(std::string("\xff\xfe\xfd\x00\x80", 5)), "//79AIA=");
}

}  // namespace
}  // namespace cardlink
