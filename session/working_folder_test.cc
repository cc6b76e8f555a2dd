// The working-folder diagnosis: for each step that could not use the folder and what lay in
// it, the file or folder named, whether a cause was seen, and the gist of what is said.
#include "session/working_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/texts.h"

namespace {

using cardlink::DiagnoseWorkingFolder;
using cardlink::EntryKind;
using cardlink::FolderStep;
using cardlink::WorkingFolderFacts;

// Need not exist on the disk: the diagnosis works from the facts alone and only joins names to
// this path.
constexpr char kFolder[] = "/work";

// A folder that holds nothing in the way, with room and no limit.
WorkingFolderFacts Clear() {
  // Each case starts from these facts and spoils what it is about. The entries not set here stay
  // missing and writable, and the file size limit stays at its default, the largest value.
  WorkingFolderFacts facts;
  facts.folder = kFolder;
  facts.self.kind = EntryKind::kFolder;
  // Present, so that a case with an unwritable folder gets past the lock file check and reaches
  // the check of the folder itself. A missing lock file would be reported first.
  facts.lockFile.kind = EntryKind::kFile;
  facts.img.kind = EntryKind::kFolder;
  // Filing looks at the filed photo's entry only when this name is not empty, and the name is also
  // the path it reports.
  facts.filedPhotoName = "img/P1.bmp";
  // 1 GiB, far above the 64 KiB that the photo files need. Both are set because filing checks the
  // space for img/, while the photo message and the bitmap check that of the working folder.
  facts.freeBytes = facts.imgFreeBytes = 1u << 30;
  return facts;
}

// One row of the table: the step that failed, the change made to a clear folder, and the answer
// expected.
struct Case {
  const char* name;
  FolderStep step;
  // A plain function pointer, so the lambdas in the table can capture nothing.
  void (*change)(WorkingFolderFacts*);
  const char* path;  // relative to the folder; "" the folder itself; null: nothing named
  bool found;
  // Each part is searched for on its own, so the order does not matter. An empty list checks no
  // wording.
  std::vector<const char*> said;  // parts of the problem or remedy
};

// The catalogue has to be loaded before any diagnosis, because the problem and remedy are turned
// into text at that moment. The expected parts are wording from en.ini, so changing a folder text
// there can fail a row here.
TEST(WorkingFolderDiagnosis, NamesWhatItSawAndWhatToDo) {
  // What is said, in English.
  cardlink::LoadTexts(CARDLINK_LANG_DIR "/en.ini", "");
  // Most rows change a single fact, so the check that fires is the one for that fact. The rows
  // that change nothing show what each step says when no cause is seen: the lock and photo message
  // steps still name a file, the other two name nothing.
  const std::vector<Case> cases = {
      // The lock file that cannot be opened: 241, as the photo message.
      {"lock file a link",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->lockFile.kind = EntryKind::kLink; },
       "zp.lock",
       true,
       {"symbolic link", "remove the link"}},
      {"lock file a folder",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->lockFile.kind = EntryKind::kFolder; },
       "zp.lock",
       true,
       {"not a plain file", "remove it"}},
      {"no lock file, folder not writable",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) {
         // Both facts are needed: a missing lock file in a writable folder is no problem, and an
         // unwritable folder with a lock file in it is reported by a later check. The folder is
         // named, since nothing lies under the lock file's name.
         f->lockFile.kind = EntryKind::kMissing;
         f->self.writable = false;
       },
       "",
       true,
       {"cannot be written", "zp.lock cannot be made", "--workdir"}},
      {"lock file another user's, unreadable",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->lockFile.writable = false; },
       "zp.lock",
       true,
       {"cannot be opened", "chmod 0644"}},
      // A usable lock file that another read held: 243.
      {"lock file held",
       FolderStep::kLock,
       [](WorkingFolderFacts*) {},
       "zp.lock",
       false,
       {"not had within 3 s", "another read held it", "fuser"}},
      // The photo message.
      {"zp.wlt a folder",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->photoMessage.kind = EntryKind::kFolder; },
       "zp.wlt",
       true,
       {"is a folder", "remove that folder"}},
      {"folder not writable",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->self.writable = false; },
       "",
       true,
       {"cannot be written by this user", "write permission", "--workdir"}},
      {"file size limit",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->fileSizeLimit = 512; },
       "",
       true,
       {"at most 512 bytes", "ulimit -f"}},
      {"full disk",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts* f) { f->freeBytes = 100; },
       "",
       true,
       {"full disk (100 bytes free)", "free some space"}},
      {"nothing seen",
       FolderStep::kPhotoMessage,
       [](WorkingFolderFacts*) {},
       "zp.wlt",
       false,
       {"could not be made", "check the free space and the permissions"}},
      // The decoder's bitmap: named only when something stood in its way.
      {"zp.bmp a folder",
       FolderStep::kDecodedBitmap,
       [](WorkingFolderFacts* f) { f->decodedBitmap.kind = EntryKind::kFolder; },
       "zp.bmp",
       true,
       {"is a folder"}},
      {"bitmap beyond the file size limit",
       FolderStep::kDecodedBitmap,
       [](WorkingFolderFacts* f) { f->fileSizeLimit = 4096; },
       "",
       true,
       {"at most 4096 bytes"}},
      {"decoder's own failure",
       FolderStep::kDecodedBitmap,
       [](WorkingFolderFacts*) {},
       nullptr,
       false,
       {}},
      // Filing.
      {"img a file",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->img.kind = EntryKind::kFile; },
       "img",
       true,
       {"not a folder", "move it away"}},
      {"img a dangling link",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->img.kind = EntryKind::kLink; },
       "img",
       true,
       {"not a folder"}},
      {"photo.bmp a folder",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->photo.kind = EntryKind::kFolder; },
       "photo.bmp",
       true,
       {"is a folder"}},
      {"the filed photo's name a folder",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->filedPhoto.kind = EntryKind::kFolder; },
       "img/P1.bmp",
       true,
       {"is a folder"}},
      {"img not writable",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->img.writable = false; },
       "img",
       true,
       {"cannot be written by this user"}},
      {"img on a full disk of its own",
       FolderStep::kFiling,
       [](WorkingFolderFacts* f) { f->imgFreeBytes = 0; },
       "img",
       true,
       {"full disk (0 bytes"}},
      {"nothing seen while filing",
       FolderStep::kFiling,
       [](WorkingFolderFacts*) {},
       nullptr,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no change carries over to the next.
    WorkingFolderFacts facts = Clear();
    c.change(&facts);
    const cardlink::FolderProblem problem = DiagnoseWorkingFolder(c.step, facts);
    // An empty path means that no problem is reported; DescribeProblem then returns an empty
    // string.
    if (c.path == nullptr) {
      EXPECT_TRUE(problem.path.empty()) << problem.path;
    } else {
      // The slash is added only before a name: "" gives "/work" and "img" gives "/work/img".
      const std::string expected = std::string(kFolder) + (*c.path ? "/" : "") + c.path;
      EXPECT_EQ(problem.path, expected);
    }
    // Checked apart from the path, because a file can be named without a cause seen: a held lock
    // names zp.lock with found false.
    EXPECT_EQ(problem.found, c.found);
    // The line joins path, problem and remedy, so an expected part may come from any of them.
    const std::string said = cardlink::DescribeProblem(problem);
    for (const char* part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
  }
}

}  // namespace
