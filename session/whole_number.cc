/*
 * Reads decimal text by growing an unsigned magnitude under a bound and applying the sign last,
 * and writes a range as text.
 */
#include "session/whole_number.h"

namespace cardlink {

bool ParseWholeNumber(const std::string& text, WholeNumberRange range, long long* value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative && range.min >= 0) return false;
  const size_t first = negative ? 1 : 0;
  if (text.size() == first) return false;
  // The magnitude stops growing past the range, so that no length of digits overflows.
  const long long end = negative ? range.min : range.max;
  // Negated as unsigned because the magnitude of LLONG_MIN, 2^63, does not fit a long long.
  const unsigned long long bound = negative ? 0ULL - static_cast<unsigned long long>(end)
                                            : static_cast<unsigned long long>(end < 0 ? 0 : end);
  unsigned long long magnitude = 0;
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // With bound 64, digit 5 after 6 gives (64 - 5) / 10 = 5, and 6 > 5 refuses 65 before
    // multiplying. The second test covers a digit above the bound, where the subtraction wraps.
    if (magnitude > (bound - digit) / 10 || digit > bound) return false;
    magnitude = magnitude * 10 + digit;
  }
  const long long number =
      negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  // The bound covers one end only: in -10..-5, -3 passes the loop and fails here.
  if (number < range.min || number > range.max) return false;
  *value = number;
  return true;
}

std::string RangeText(WholeNumberRange range) {
  return std::to_string(range.min) + ".." + std::to_string(range.max);
}

}  // namespace cardlink
