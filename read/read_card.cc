// Placeholder: read-card flow.
#include "plugin/cardlink_SDT.h"

bool CCardReader_SDT::readCard(std::vector<std::string>&, HW_CARD_TYPE, bool, int) {
  return false;
}
