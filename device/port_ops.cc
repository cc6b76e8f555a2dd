// Placeholder: port and SAM operations.
#include "plugin/cardlink_SDT.h"

long CCardReader_SDT::OpenCardReader(long, unsigned long) { return -1; }
long CCardReader_SDT::CloseCardReader() { return -1; }
long CCardReader_SDT::ResetCardReader(int) { return -1; }
long CCardReader_SDT::GetSAMIDA(char*, unsigned int) { return -1; }
std::string CCardReader_SDT::getDeviceUniqueID(bool) { return std::string(); }
