// The discovery questions carry the device configuration file's path in their one "%s". Their
// texts may come from a translation catalogue that an installer edits, so they are never used
// as a printf format: FillPathPlaceholder puts `path` in place of the first "%s", turns "%%"
// into "%", and copies every other "%" and what follows it literally, so that a catalogue text
// with other conversions can neither crash nor read stray arguments.
#ifndef CARDLINK_INIT_QUESTION_TEXT_H_
#define CARDLINK_INIT_QUESTION_TEXT_H_

#include <string>

namespace sdt_init {

std::string FillPathPlaceholder(const std::string& text, const std::string& path);

}  // namespace sdt_init

#endif  // CARDLINK_INIT_QUESTION_TEXT_H_
