// Whole numbers: the form, the range, and numbers far past the range.
#include "session/whole_number.h"

#include <climits>

#include "gtest/gtest.h"

namespace cardlink {
namespace {

TEST(WholeNumberTest, TakesOnlyDecimalDigitsWithinTheRange) {
  struct Case {
    const char* text;
    WholeNumberRange range;
    bool taken;
    long long value;
  };
  // The rows around INT_MIN, INT_MAX and the long long limits check the exact ends, where one more
  // must be refused without overflowing. "007" shows that leading zeros stay decimal. In -10..-5,
  // -7 is taken, -3 lies above the upper end, and 3 fails at its first digit because the bound
  // without a sign is 0 there.
  const Case cases[] = {
      {"0", {0, 1000}, true, 0},
      {"1000", {0, 1000}, true, 1000},
      {"1001", {0, 1000}, false, 0},
      {"007", {0, 99}, true, 7},
      {"-1", {0, 1000000}, false, 0},
      {"-0", {0, 99}, false, 0},  // no sign where the range has no negative numbers
      {"-2147483648", {INT_MIN, INT_MAX}, true, INT_MIN},
      {"2147483648", {INT_MIN, INT_MAX}, false, 0},
      {"-2147483649", {INT_MIN, INT_MAX}, false, 0},
      {"4294967295", {0, 4294967295LL}, true, 4294967295LL},
      {"9223372036854775807", {LLONG_MIN, LLONG_MAX}, true, LLONG_MAX},
      {"-9223372036854775808", {LLONG_MIN, LLONG_MAX}, true, LLONG_MIN},
      {"9223372036854775808", {LLONG_MIN, LLONG_MAX}, false, 0},
      {"99999999999999999999999", {0, 64}, false, 0},
      {"-7", {-10, -5}, true, -7},
      {"-3", {-10, -5}, false, 0},
      {"3", {-10, -5}, false, 0},
      {"", {0, 99}, false, 0},
      {"-", {-5, 5}, false, 0},
      {"+5", {0, 99}, false, 0},
      {" 5", {0, 99}, false, 0},
      {"5 ", {0, 99}, false, 0},
      {"0x10", {0, 99}, false, 0},
      {"1e3", {0, 100000}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects this number, so the second check below shows that a refused text leaves the
    // output untouched.
    long long value = -42;
    EXPECT_EQ(ParseWholeNumber(c.text, c.range, &value), c.taken);
    EXPECT_EQ(value, c.taken ? c.value : -42);
  }
}

TEST(WholeNumberTest, RangeText) { EXPECT_EQ(RangeText({0, 600000}), "0..600000"); }

}  // namespace
}  // namespace cardlink
