// Shape tests of the cards' numbers.
#include "read/id_number.h"

namespace sdt_read {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 3 capital letters and 12 digits.
bool IsWellFormedForeignCardNumber(const std::string& number) {
  if (number.size() != 15) return false;
  for (int i = 0; i < 3; ++i) {
    if (number[i] < 'A' || number[i] > 'Z') return false;
  }
  for (int i = 3; i < 15; ++i) {
    if (!IsDigit(number[i])) return false;
  }
  return true;
}

}  // namespace

bool IsWellFormedIdNumber(const std::string& idNumber) {
  if (idNumber.size() != 18) return false;
  for (int i = 0; i < 17; ++i) {
    if (!IsDigit(idNumber[i])) return false;
  }
  const char check = idNumber[17];
  return IsDigit(check) || check == 'X';
}

bool IsWellFormedCardNumber(const std::string& cardType, const std::string& number) {
  if (cardType.empty() || cardType == "J" || cardType == "Y") return IsWellFormedIdNumber(number);
  if (cardType == "I") return IsWellFormedForeignCardNumber(number);
  return false;
}

}  // namespace sdt_read
