// cardlink: reads identity cards with the cardlink_SDT plug-in, standing where a host
// application stands. See docs/cli.md; `cardlink --help` lists the commands, options and exit
// codes (session/exit_codes.h). The commands are declared in cli/command_table.cc.
#include <cstdio>

#include "cli/command_line.h"
#if defined(_WIN32)
#include "cli/console.h"
#include "cli/windowless.h"
#endif
#include "session/host_setup.h"
#include "session/signals.h"

int main(int argc, char** argv) {
#if defined(CARDLINK_WINDOWLESS)
  cardlink::RunWindowless();
#elif defined(_WIN32)
  // Chinese on a console shows as Chinese, whatever its code page.
  cardlink::RelayToConsole();
#endif
  // Lines on stdout and stderr stay in order when both go to one place.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  cardlink::InstallSignalHandlers();
  return cardlink::RunCommandLine(argc, argv);
}
