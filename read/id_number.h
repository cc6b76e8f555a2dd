// The shape of an ID number as the card holds it, for the places where the number read from a
// card becomes part of a file name: 17 ASCII digits, then a digit or 'X'. The check character
// is not verified; only the shape matters there, so that no card can name a path outside the
// photo folder.
#ifndef CARDLINK_READ_ID_NUMBER_H_
#define CARDLINK_READ_ID_NUMBER_H_

#include <string>

namespace sdt_read {

bool IsWellFormedIdNumber(const std::string& idNumber);

}  // namespace sdt_read

#endif  // CARDLINK_READ_ID_NUMBER_H_
