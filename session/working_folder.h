// What is wrong in the working folder when a read could not use it, said for the operator:
// which file or folder, what is wrong with it, and what to do.
//
// The module says only that a step failed (its result-code texts 241, 243 and 244, or nothing
// for a decoder that could not write its bitmap). After such a read the tool looks at the
// folder: LookAtWorkingFolder gathers what lies under the module's names, whether the folders
// may be written, the free space and the file size limit; DiagnoseWorkingFolder turns those
// facts into the problem. What it names is what it saw, checked in order of certainty: an
// obstacle under a name (a folder, a link where a lock file belongs), a folder this user may
// not write, a file size limit or a disk too small for the photo files. When nothing there
// explains the failure it names the file that could not be written and says what to check,
// not a cause it did not see.
#ifndef CARDLINK_SESSION_WORKING_FOLDER_H_
#define CARDLINK_SESSION_WORKING_FOLDER_H_

#include <cstdint>
#include <string>

namespace cardlink {

// The step of the read that could not use the working folder.
enum class FolderStep {
  kLock,           // 243: another read held the lock "zp.lock"
  kPhotoMessage,   // 241: the lock file "zp.lock" not opened, or "zp.wlt" not created or written
  kDecodedBitmap,  // the decoder failed: it may not have been able to write "zp.bmp"
  kFiling,         // 244: the photo not filed under img/
};

// What lies under one name.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

struct FolderEntry {
  EntryKind kind = EntryKind::kMissing;
  bool writable = true;  // a folder this user may write in; a file this user may open
};

struct WorkingFolderFacts {
  std::string folder;  // absolute
  FolderEntry self;    // the working folder itself
  FolderEntry lockFile;
  FolderEntry photoMessage;
  FolderEntry decodedBitmap;
  FolderEntry photo;
  FolderEntry img;
  FolderEntry filedPhoto;  // img/P<number>.bmp; missing when the number is not known
  std::string filedPhotoName;
  std::uint64_t freeBytes = UINT64_MAX;      // on the working folder's disk
  std::uint64_t imgFreeBytes = UINT64_MAX;   // on img/'s disk (another, when it is mounted)
  std::uint64_t fileSizeLimit = UINT64_MAX;  // the process's limit on a file's size
};

struct FolderProblem {
  std::string path;     // the file or folder, absolute
  std::string problem;  // what is wrong with it
  std::string remedy;   // what to do
  bool found = false;   // a cause was seen; else path names the file and remedy what to check
};

// The smallest room that the photo files need: a photo message, a bitmap and its copy.
constexpr std::uint64_t kPhotoFilesBytes = 64 * 1024;

FolderProblem DiagnoseWorkingFolder(FolderStep step, const WorkingFolderFacts& facts);

// The facts of the current folder; `number` names the filed photo (empty: not known).
WorkingFolderFacts LookAtWorkingFolder(const std::string& number);

// "<path> <problem>: <remedy>", the form of the tool's text line.
std::string DescribeProblem(const FolderProblem& problem);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_WORKING_FOLDER_H_
