// The traced copy of a device configuration: the reader's settings with the module's trace on.
#ifndef CARDLINK_SESSION_TRACE_CONFIG_H_
#define CARDLINK_SESSION_TRACE_CONFIG_H_

#include <string>

namespace cardlink {

// `text` (an INI file) with [common] debug=1: an existing debug line of that section is
// replaced, else the line is added to the section, or the section to the end. Every other line
// stays as it is.
std::string WithDebugOn(const std::string& text);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_TRACE_CONFIG_H_
