// Shape test of an ID number.
#include "read/id_number.h"

namespace sdt_read {

bool IsWellFormedIdNumber(const std::string& idNumber) {
  if (idNumber.size() != 18) return false;
  for (int i = 0; i < 17; ++i) {
    if (idNumber[i] < '0' || idNumber[i] > '9') return false;
  }
  const char check = idNumber[17];
  return (check >= '0' && check <= '9') || check == 'X';
}

}  // namespace sdt_read
