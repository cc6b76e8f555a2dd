// Output of the cardlink tool: text meant for a terminal, JSON documents, and the check that
// everything written actually arrived.
//
// Texts from card data, catalogues and configuration files are outside input: Printable()
// replaces the control characters in them, so that nothing a card holds can move the cursor
// or clear a terminal. JSON output replaces bytes that are not UTF-8 instead of failing.
#ifndef CARDLINK_SESSION_OUTPUT_H_
#define CARDLINK_SESSION_OUTPUT_H_

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace cardlink {

using Json = nlohmann::ordered_json;

// `text` (UTF-8) with every C0 and C1 control character and DEL replaced by U+FFFD; tabs
// become blanks. Bytes that are not UTF-8 are replaced too.
std::string Printable(const std::string& text);
// `text` on one line, made printable: each line break becomes a blank. A catalogue's text that
// continues on further lines comes with line breaks, meant as a message box shows them.
std::string PrintableLine(const std::string& text);

// Writes `document` to stdout, indented, with undecodable bytes replaced by U+FFFD.
void PrintJson(const Json& document);

// "cardlink: MESSAGE" on stderr, MESSAGE on one line, made printable.
void PrintError(const std::string& message);
void PrintWarning(const std::string& message);

// Whether stdout took everything written to it; otherwise prints why on stderr (once).
bool OutputWritten();

// The columns a terminal gives `text` (UTF-8): two for the wide characters of Chinese and of
// full-width forms, one for the others.
size_t Columns(const std::string& text);
// `text` with blanks after it up to `columns` terminal columns; as it is when it is wider.
std::string PadToColumns(const std::string& text, size_t columns);

// `path`, whose separators may be the module's backslashes, in this platform's own form.
std::string PlatformPath(const std::string& path);

// `path` made absolute (unchanged when that fails).
std::string Absolute(const std::string& path);
bool IsFile(const std::string& path);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_OUTPUT_H_
