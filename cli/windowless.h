// cardlinkw.exe: the same program as cardlink.exe, built for the Windows GUI subsystem, which
// the logon entry of `cardlink autostart on` starts as `cardlinkw.exe serve`: no console window
// opens at logon, and there is none to close by mistake. With no console its output goes to
// cardlink-serve.log in %LOCALAPPDATA%\cardlink (the audit lines to the program data folder, as
// for cardlink.exe). A hidden window takes the session's end: at logoff or shutdown Windows
// sends it WM_ENDSESSION, and the service stops as on Ctrl-C (its connections closed, the
// reader terminated) before the window lets the session go on ending. Windows only.
#ifndef CARDLINK_CLI_WINDOWLESS_H_
#define CARDLINK_CLI_WINDOWLESS_H_

namespace cardlink {

// Called first thing in main() of cardlinkw.exe.
void RunWindowless();

}  // namespace cardlink

#endif  // CARDLINK_CLI_WINDOWLESS_H_
