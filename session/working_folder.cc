// The diagnosis of a working folder that a read could not use.
#include "session/working_folder.h"

#include "session/texts.h"

namespace cardlink {

namespace {

constexpr char kLockFileName[] = "zp.lock";
constexpr char kPhotoMessageName[] = "zp.wlt";
constexpr char kDecodedBitmapName[] = "zp.bmp";
constexpr char kPhotoName[] = "photo.bmp";
constexpr char kImgName[] = "img";

std::string In(const WorkingFolderFacts& facts, const std::string& name) {
  return facts.folder + "/" + name;
}

FolderProblem Found(std::string path, std::string problem, std::string remedy) {
  return FolderProblem{std::move(path), std::move(problem), std::move(remedy), true};
}

// A folder where the step needs a file: nothing can be made under that name.
bool FolderInTheWay(const FolderEntry& entry) { return entry.kind == EntryKind::kFolder; }

// A limit on a file's size or a disk too small for the photo files; `path` the folder written.
bool NoRoom(const WorkingFolderFacts& facts, const std::string& path, std::uint64_t freeBytes,
            FolderProblem* problem) {
  if (facts.fileSizeLimit < kPhotoFilesBytes) {
    *problem = Found(path, Say(Text::kFolderFileSizeLimit, {std::to_string(facts.fileSizeLimit)}),
                     Say(Text::kFolderRaiseFileSizeLimit));
    return true;
  }
  if (freeBytes < kPhotoFilesBytes) {
    *problem = Found(path, Say(Text::kFolderDiskFull, {std::to_string(freeBytes)}),
                     Say(Text::kFolderFreeSpace, {Say(Text::kFolderElsewhere)}));
    return true;
  }
  return false;
}

FolderProblem NotWritable(const std::string& path) {
  return Found(path, Say(Text::kFolderNotWritable),
               Say(Text::kFolderGrantWrite, {Say(Text::kFolderElsewhere)}));
}

FolderProblem FolderAsFile(const std::string& path) {
  return Found(path, Say(Text::kFolderInTheWay), Say(Text::kFolderRemoveFolder));
}

}  // namespace

// What keeps the lock file from being opened, if anything is seen.
bool LockFileUnusable(const WorkingFolderFacts& facts, FolderProblem* problem) {
  const std::string lock = In(facts, kLockFileName);
  if (facts.lockFile.kind == EntryKind::kLink) {
    *problem = Found(lock, Say(Text::kFolderLockIsLink), Say(Text::kFolderRemoveLink));
  } else if (facts.lockFile.kind == EntryKind::kFolder ||
             facts.lockFile.kind == EntryKind::kOther) {
    *problem = Found(lock, Say(Text::kFolderLockNotPlain), Say(Text::kFolderRemoveLock));
  } else if (facts.lockFile.kind == EntryKind::kMissing && !facts.self.writable) {
    *problem = Found(facts.folder, Say(Text::kFolderNoLockFile),
                     Say(Text::kFolderGrantWrite, {Say(Text::kFolderElsewhere)}));
  } else if (facts.lockFile.kind == EntryKind::kFile && !facts.lockFile.writable) {
    *problem = Found(lock, Say(Text::kFolderLockNotOpened), Say(Text::kFolderLetOpen));
  } else {
    return false;
  }
  return true;
}

FolderProblem DiagnoseWorkingFolder(FolderStep step, const WorkingFolderFacts& facts) {
  const std::string folder = facts.folder;
  FolderProblem problem;
  switch (step) {
    case FolderStep::kLock: {
      const std::string lock = In(facts, kLockFileName);
      // The module reports a lock file it cannot open as 241, but what lies there now is what
      // counts: it may have changed since.
      if (LockFileUnusable(facts, &problem)) return problem;
      // The lock file is usable: another read had the folder for longer than a read waits, or
      // the file system cannot lock it.
      return FolderProblem{lock, Say(Text::kFolderLockNotHad), Say(Text::kFolderReadAgain, {lock}),
                           false};
    }
    case FolderStep::kPhotoMessage: {
      // 241 comes from the lock file as well as from the photo message: a lock file that
      // cannot be opened fails the read as a photo message that cannot be written.
      if (LockFileUnusable(facts, &problem)) return problem;
      const std::string message = In(facts, kPhotoMessageName);
      if (FolderInTheWay(facts.photoMessage)) return FolderAsFile(message);
      if (!facts.self.writable) return NotWritable(folder);
      if (NoRoom(facts, folder, facts.freeBytes, &problem)) return problem;
      return FolderProblem{message, Say(Text::kFolderNotWritten),
                           Say(Text::kFolderCheckSpace, {folder}), false};
    }
    case FolderStep::kDecodedBitmap: {
      // A decoder that cannot write its bitmap fails like one that cannot decode: only what
      // stands in its way is named, else nothing (the decoder's own failure).
      const std::string bitmap = In(facts, kDecodedBitmapName);
      if (FolderInTheWay(facts.decodedBitmap)) return FolderAsFile(bitmap);
      if (!facts.self.writable) return NotWritable(folder);
      if (NoRoom(facts, folder, facts.freeBytes, &problem)) return problem;
      return FolderProblem();
    }
    case FolderStep::kFiling: {
      const std::string img = In(facts, kImgName);
      if (facts.img.kind != EntryKind::kMissing && facts.img.kind != EntryKind::kFolder) {
        return Found(img, Say(Text::kFolderImgNotFolder), Say(Text::kFolderMoveAway));
      }
      if (FolderInTheWay(facts.photo)) return FolderAsFile(In(facts, kPhotoName));
      if (!facts.filedPhotoName.empty() && FolderInTheWay(facts.filedPhoto)) {
        return FolderAsFile(In(facts, facts.filedPhotoName));
      }
      if (facts.img.kind == EntryKind::kFolder && !facts.img.writable) return NotWritable(img);
      if (facts.img.kind == EntryKind::kMissing && !facts.self.writable) return NotWritable(folder);
      if (NoRoom(facts, img, facts.imgFreeBytes, &problem)) return problem;
      // The photo may never have reached the folder (a decoder that wrote no bitmap): nothing
      // is said of img/ without a cause seen.
      return FolderProblem();
    }
  }
  return FolderProblem();
}

std::string DescribeProblem(const FolderProblem& problem) {
  if (problem.path.empty()) return std::string();
  return Say(Text::kFolderProblem, {problem.path, problem.problem, problem.remedy});
}

}  // namespace cardlink
