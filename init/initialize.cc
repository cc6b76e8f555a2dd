// Placeholder: port discovery, initialisation and termination.
#include "plugin/cardlink_SDT.h"

bool CCardReader_SDT::initialize_impl() { return false; }
void CCardReader_SDT::terminate_impl() { setInitialized(false); }
