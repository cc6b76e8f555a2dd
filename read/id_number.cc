// Shape tests of the cards' numbers.
#include "read/id_number.h"

#include <cstring>

#include "cards/card_kinds.h"

namespace sdt_read {

namespace {

// A plain range test takes any char value: a GBK byte, negative where char is signed, is simply no
// digit, while isdigit would be undefined for it.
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

std::string NumberInField(const char* field, std::size_t width) {
  // The width bounds the scan, so a field filled to its last byte without a NUL is not read past;
  // a field of blanks alone gives an empty string.
  std::size_t length = strnlen(field, width);
  while (length > 0 && field[length - 1] == ' ') --length;
  return std::string(field, length);
}

bool IsWellFormedIdNumber(const std::string& idNumber) {
  // The length goes first because the fixed indexes up to 17 rely on it.
  if (idNumber.size() != 18) return false;
  for (int i = 0; i < 17; ++i) {
    if (!IsDigit(idNumber[i])) return false;
  }
  const char check = idNumber[17];
  return IsDigit(check) || check == 'X';
}

bool IsWellFormedCardNumber(const std::string& cardType, const std::string& number) {
  const card_kinds::CardKindFacts* facts =
      card_kinds::FactsOfTypeText(cardType.data(), cardType.size());
  if (facts == nullptr) return false;
  switch (facts->numberForm) {
    case card_kinds::NumberForm::kIdNumber:
      return IsWellFormedIdNumber(number);
    case card_kinds::NumberForm::kForeignCardNumber:
      return IsWellFormedForeignCardNumber(number);
  }
  // A number form without a case above is refused, so its number names no file.
  return false;
}

}  // namespace sdt_read
