// Placeholder: result codes and their texts.
#include "plugin/cardlink_SDT.h"

const char* CCardReader_SDT::GetErrorInfo(int) { return ""; }
const char* CCardReader_SDT::GetLastError() { return GetErrorInfo(m_lastResult); }
