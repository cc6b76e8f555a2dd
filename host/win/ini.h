// The INI parser interface of the inih library, for the Windows build, where the library itself
// is not at hand: the host's profile readers call ini_parse_stream, implemented in
// ini_parse.cc with the syntax of the Debian build of inih (the Linux build links that
// library):
//   "[section]" lines; "name = value" or "name: value" lines, name and value trimmed of blanks;
//   comment lines starting with ';' or '#'; ';' after a blank starting an inline comment;
//   an indented line after a pair continuing it (the handler is called again with the same
//   name); a UTF-8 byte-order mark before the first line is skipped. Lines are read through the
//   reader with a buffer of INI_MAX_LINE bytes. Section and name are kept to 49 bytes.
// The result is 0, the number of the first line that is faulty or whose handler returned 0
// (parsing goes on after it), or -1 when the reader cannot be used.
#ifndef CARDLINK_HOST_WIN_INI_H_
#define CARDLINK_HOST_WIN_INI_H_

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INI_MAX_LINE 200

typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);
typedef char* (*ini_reader)(char* str, int num, void* stream);

int ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user);
// The file `filename`, read with fgets; -1 when it cannot be opened.
int ini_parse(const char* filename, ini_handler handler, void* user);
// An open file, read with fgets.
int ini_parse_file(FILE* file, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif

#endif  // CARDLINK_HOST_WIN_INI_H_
