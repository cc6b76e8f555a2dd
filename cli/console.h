// The Windows console and the tool's UTF-8 texts. A console shows the bytes a program writes in
// its code page (936 on a Chinese desk, and the C runtime may convert them by its own locale
// first), so UTF-8 came out garbled there; redirected to a file or a pipe the bytes were right.
// RelayToConsole() gives each of stdout and stderr that is a console a pipe instead: the C
// runtime writes its bytes into it unchanged, and a thread writes them to the console as wide
// characters (WriteConsoleW), whatever its code page, for every command. Output that is not a
// console is left as it is. Windows only.
#ifndef CARDLINK_CLI_CONSOLE_H_
#define CARDLINK_CLI_CONSOLE_H_

namespace cardlink {

// Called first thing in main(); the relays are flushed and ended at exit.
void RelayToConsole();

}  // namespace cardlink

#endif  // CARDLINK_CLI_CONSOLE_H_
