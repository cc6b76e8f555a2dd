// The head-file name: the name of the photo that the last read filed, kept in the reader's
// buffer of fixed size as a NUL-terminated text, cut to the buffer. A host may ask for the
// name on another thread while a read files its photo, so that storing and loading it take one
// lock of the module's own, held only while the buffer is copied and never while anything else
// is called (a listener of the read may ask for the name).
#ifndef CARDLINK_PLUGIN_HEAD_FILE_NAME_H_
#define CARDLINK_PLUGIN_HEAD_FILE_NAME_H_

#include <cstddef>
#include <string>

namespace sdt_plugin {

// Puts `name` into `buffer` of `size` bytes (1 or more), cut to size - 1 bytes and the rest
// zeroed; an empty name clears it.
void StoreHeadFileName(char* buffer, size_t size, const std::string& name);

// The text in `buffer`, never read past `size` bytes.
std::string LoadHeadFileName(const char* buffer, size_t size);

}  // namespace sdt_plugin

#endif  // CARDLINK_PLUGIN_HEAD_FILE_NAME_H_
