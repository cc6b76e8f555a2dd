// Whole numbers as the tool and the service take them, from the command line and from a
// request's query: an optional minus sign and decimal digits, nothing else (no blank, no plus
// sign, no other base), within the range that the option or parameter declares. A minus sign is
// taken only where the range holds negative numbers.
#ifndef CARDLINK_SESSION_WHOLE_NUMBER_H_
#define CARDLINK_SESSION_WHOLE_NUMBER_H_

#include <string>

namespace cardlink {

// The inclusive range of a whole-number option or parameter.
struct WholeNumberRange {
  long long min;
  long long max;
};

// What a read may ask for, from the command line and from a request to the service alike: the
// card type (the module reads type 1; any other is its to refuse) and the serial-number option
// (units and tens digits).
constexpr WholeNumberRange kCardTypeRange{0, 1000};
constexpr WholeNumberRange kReadSnRange{0, 99};

// The value of `text` when it is a whole number in `range`; false otherwise (*value untouched).
bool ParseWholeNumber(const std::string& text, WholeNumberRange range, long long* value);

// The range as the help and the errors write it: "0..1000".
std::string RangeText(WholeNumberRange range);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_WHOLE_NUMBER_H_
