// Temporary folders of the tool's own, never shared with another process.
#ifndef CARDLINK_SESSION_TEMPORARY_FOLDER_H_
#define CARDLINK_SESSION_TEMPORARY_FOLDER_H_

#include <string>

namespace cardlink {

// A new folder under the system's temporary folder, named `prefix` and a random number, made
// by this call (an existing folder of that name is never taken); empty if none could be made.
std::string MakeTemporaryFolder(const std::string& prefix);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_TEMPORARY_FOLDER_H_
