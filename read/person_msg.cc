// Placeholder: identity message read.
#include "plugin/cardlink_SDT.h"

long CCardReader_SDT::GetPersonMsgA(PERSONINFOA*, const char*) { return -1; }
