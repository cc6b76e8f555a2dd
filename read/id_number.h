// The shape of a card's number as the card holds it, for the places where the number read
// from a card becomes part of a file name. An ID number is 17 ASCII digits, then a digit or
// 'X': the number of a resident identity card, of a residence permit for Hong Kong, Macao and
// Taiwan residents (card type "J") and of a 2023 foreign permanent resident ID card ("Y"). A
// 2017 foreign permanent resident ID card ("I") has 3 capital letters and 12 digits. The check
// character is not verified; only the shape matters there, so that no card can name a path
// outside the photo folder.
#ifndef CARDLINK_READ_ID_NUMBER_H_
#define CARDLINK_READ_ID_NUMBER_H_

#include <cstddef>
#include <string>

namespace sdt_read {

// The card's number in a host record's field of `width` bytes: its NUL-terminated text without
// the blanks after it. The host's texts are its own (a toLocal may convert nothing), and its
// fields may carry padding; the number that judges a parse and names a photo does not.
std::string NumberInField(const char* field, std::size_t width);

bool IsWellFormedIdNumber(const std::string& idNumber);

// Whether `number` has the form of the number of a card of `cardType` (the record's card type:
// empty for a resident card, else its character), by the kinds' table; false for a card type
// that the table does not name.
bool IsWellFormedCardNumber(const std::string& cardType, const std::string& number);

}  // namespace sdt_read

#endif  // CARDLINK_READ_ID_NUMBER_H_
