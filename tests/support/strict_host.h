// A second host for the module's tests: one that keeps to the host interface's words and to
// nothing our own host happens to do besides.
//
// The module is loaded by hosts that others build. What it may rely on of their identity
// record, parser and file move is only this: the record is the 296-byte PERSONINFOA of
// host/person_info.h, its constructor makes an empty record, toLocal converts its texts in
// place, Parse2ndMsg fills it (its result is not used), pnxMoveFile moves a file replacing the
// destination (its result is not used). The strict host does exactly that and otherwise
// differs from ours wherever the words allow:
//   - the constructor leaves every field empty with filler bytes behind its NUL, and the 8
//     bytes after the validity end (the host's own) hold filler too;
//   - Parse2ndMsg writes nothing outside the record; it leaves each text padded with blanks
//     to its field's width, for toLocal to take off, and returns 0, -1, 1 or 7 in turn,
//     whether it parsed the card or not (the texts themselves are our host's parse);
//   - toLocal removes that padding (unless ConvertNothing says otherwise);
//   - pnxMoveFile renames the file (creating a missing destination folder), or copies it and
//     removes the source as a move across file systems does, and returns 0, -1, 1 or 7 in
//     turn, whether it moved the file or not.
//
// While the strict host is in use, the process's PERSONINFOA constructor, toLocal, Parse2ndMsg
// and pnxMoveFile are its own; otherwise they are our host's. It stands in for our host's
// functions by defining them in the test executable (ELF symbol interposition), so it exists
// only where that works: not on Windows.
#ifndef CARDLINK_TESTS_SUPPORT_STRICT_HOST_H_
#define CARDLINK_TESTS_SUPPORT_STRICT_HOST_H_

#include <string>
#include <vector>

namespace testhost {

enum class Host { kOurs, kStrict };

// The hosts that the read suites run against on this platform.
std::vector<Host> Available();
std::string NameOf(Host host);

// Puts `host` in use for the whole process, until the next call. The strict host starts
// returning its results in turn.
void Use(Host host);
Host InUse();

// The strict host's Parse2ndMsg and pnxMoveFile return `result` from now on, whatever they do.
void ReturnAlways(int result);
// The results that they return in turn: 0, -1, 1, 7.
const std::vector<int>& ResultsInTurn();

// How the strict host's pnxMoveFile moves a file: by renaming it (the start), by copying it
// and removing the source, by a copy that changes the file's last byte, or by a copy that
// leaves the source where it was.
enum class MoveStyle { kRename, kCopy, kDamagingCopy, kCopyKeepingSource };
void MoveBy(MoveStyle style);

// From now on the strict host's toLocal converts nothing, and its Parse2ndMsg pads every text
// with `padding` (a blank or a NUL) to its field's width, the validity end over the 20 bytes
// that it shares with the data after it: the host's texts reach the module padded.
void ConvertNothing(char padding);

// The calls the strict host answered since it was last put in use.
struct StrictCalls {
  int parses = 0;
  int moves = 0;
  int conversions = 0;  // toLocal
};
StrictCalls CallsSoFar();

}  // namespace testhost

#endif  // CARDLINK_TESTS_SUPPORT_STRICT_HOST_H_
