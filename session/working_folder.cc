// The diagnosis of a working folder that a read could not use.
#include "session/working_folder.h"

namespace cardlink {

namespace {

constexpr char kLockFileName[] = "zp.lock";
constexpr char kPhotoMessageName[] = "zp.wlt";
constexpr char kDecodedBitmapName[] = "zp.bmp";
constexpr char kPhotoName[] = "photo.bmp";
constexpr char kImgName[] = "img";

const char kElsewhere[] = "or read in another folder (--workdir DIR)";

std::string In(const WorkingFolderFacts& facts, const std::string& name) {
  return facts.folder + "/" + name;
}

FolderProblem Found(std::string path, std::string problem, std::string remedy) {
  return FolderProblem{std::move(path), std::move(problem), std::move(remedy), true};
}

// A folder where the step needs a file: nothing can be made under that name.
bool FolderInTheWay(const FolderEntry& entry) { return entry.kind == EntryKind::kFolder; }

std::string Bytes(std::uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

// A limit on a file's size or a disk too small for the photo files; `path` the folder written.
bool NoRoom(const WorkingFolderFacts& facts, const std::string& path, std::uint64_t freeBytes,
            FolderProblem* problem) {
  if (facts.fileSizeLimit < kPhotoFilesBytes) {
    *problem = Found(path,
                     "cannot take the photo files: this process may write files of at most " +
                         Bytes(facts.fileSizeLimit) + " (ulimit -f)",
                     "raise the file size limit (ulimit -f unlimited) and read again");
    return true;
  }
  if (freeBytes < kPhotoFilesBytes) {
    *problem = Found(path, "is on a full disk (" + Bytes(freeBytes) + " free)",
                     std::string("free some space on that disk, ") + kElsewhere);
    return true;
  }
  return false;
}

FolderProblem NotWritable(const std::string& path) {
  return Found(path, "cannot be written by this user",
               std::string("give this user write permission to it, ") + kElsewhere);
}

FolderProblem FolderAsFile(const std::string& path) {
  return Found(path, "is a folder, where a read writes a file of that name",
               "remove that folder; the next read makes the file anew");
}

}  // namespace

// What keeps the lock file from being opened, if anything is seen.
bool LockFileUnusable(const WorkingFolderFacts& facts, FolderProblem* problem) {
  const std::string lock = In(facts, kLockFileName);
  if (facts.lockFile.kind == EntryKind::kLink) {
    *problem = Found(lock, "is a symbolic link, which the module never follows",
                     "remove the link; the next read makes the lock file anew");
  } else if (facts.lockFile.kind == EntryKind::kFolder ||
             facts.lockFile.kind == EntryKind::kOther) {
    *problem =
        Found(lock, "is not a plain file", "remove it; the next read makes the lock file anew");
  } else if (facts.lockFile.kind == EntryKind::kMissing && !facts.self.writable) {
    *problem = Found(facts.folder,
                     "cannot be written by this user, so the lock file zp.lock cannot be made",
                     std::string("give this user write permission to it, ") + kElsewhere);
  } else if (facts.lockFile.kind == EntryKind::kFile && !facts.lockFile.writable) {
    *problem = Found(lock, "cannot be opened by this user",
                     "let every user who reads here open it (chmod 0644), or remove it");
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
      return FolderProblem{lock,
                           "was not had within 3 s: another read held it, or its file system "
                           "cannot lock it",
                           "read again once the other read is done; if none is running, see "
                           "which process keeps it open (fuser " +
                               lock + ")",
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
      return FolderProblem{message, "could not be made or written in full",
                           "check the free space and the permissions of " + folder, false};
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
        return Found(img, "is not a folder, so no photo can be filed in it",
                     "move it away; the next read makes the folder");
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
  return problem.path + " " + problem.problem + ": " + problem.remedy;
}

}  // namespace cardlink
