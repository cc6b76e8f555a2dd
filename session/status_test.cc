#include "session/status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace cardlink {
namespace {

TEST(StatusTest, OkCarriesNoCodeAndNoMessage) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.code(), StatusCode::kOk);
  EXPECT_EQ(ok.message(), "");
  EXPECT_EQ(ok.ToString(), "ok");
  EXPECT_TRUE(Status::Ok().ok());
}

TEST(StatusTest, AFailureKeepsItsCodeAndMessageThroughCopies) {
  const Status failed = Status::Error(StatusCode::kInUse, "端口 8765 已被占用");
  const Status copy = failed;
  EXPECT_FALSE(copy.ok());
  EXPECT_EQ(copy.code(), StatusCode::kInUse);
  EXPECT_EQ(copy.message(), "端口 8765 已被占用");
  EXPECT_EQ(copy.ToString(), "in-use: 端口 8765 已被占用");
  EXPECT_EQ(Status::IoError("").ToString(), "io-error");
}

// A failure made with the ok code is still a failure: a caller that forgot the code must not
// turn an error into success.
TEST(StatusTest, AnErrorIsNeverOk) {
  const Status status = Status::Error(StatusCode::kOk, "lost");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), StatusCode::kInternal);
}

TEST(StatusTest, EveryCodeHasItsOwnName) {
  std::set<std::string> names;
  for (int code = static_cast<int>(StatusCode::kOk);
       code <= static_cast<int>(StatusCode::kInternal); ++code) {
    names.insert(StatusCodeName(static_cast<StatusCode>(code)));
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(StatusCode::kInternal) + 1);
}

}  // namespace
}  // namespace cardlink
