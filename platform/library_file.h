// LibraryFile: what a file on disk is as a shared library, read from its headers alone
// (nothing is loaded, nothing of it runs).
//
// Inspect(path) reads an ELF shared object (Linux) or a PE DLL (Windows), whichever platform it
// runs on, and tells:
//   kMissing       no file at the path;
//   kNotAFile      a folder, a device, a pipe: nothing a loader may map;
//   kUnreadable    a file that cannot be opened for reading;
//   kNotALibrary   neither format, or a program rather than a library (detail says which);
//   kTruncated     the headers name bytes beyond the end of the file (program headers,
//                  loadable segments, PE sections): mapping it would fault;
//   kLibrary       a complete library; format, bits and machine say for which system.
// FitsThisProcess() says whether a kLibrary file is of this process's format, word size and
// machine, the condition for loading it here. Exports() lists the names a library exports, in
// the order of its table: a PE DLL's export table, an ELF shared object's defined global and
// weak dynamic symbols (empty for anything else); Imports() the DLLs a PE file imports from.
#ifndef CARDLINK_PLATFORM_LIBRARY_FILE_H_
#define CARDLINK_PLATFORM_LIBRARY_FILE_H_

#include <string>
#include <vector>

namespace platform {

enum class LibraryFileKind { kMissing, kNotAFile, kUnreadable, kNotALibrary, kTruncated, kLibrary };

enum class LibraryFormat { kUnknown, kElf, kPe };

// What was found, for kNotAFile, kNotALibrary and kTruncated; LibraryFile::DetailText says it in
// English (as a loader's message would), and the host side in the run's language.
enum class LibraryFileDetail {
  kNone,
  kFolder,
  kNotARegularFile,
  kElfHeaderCut,
  kElfUnknownClass,
  kElfBigEndian,
  kElfProgram,
  kElfObjectFile,
  kElfNoProgramHeaders,
  kElfProgramHeadersBeyondEnd,
  kElfSegmentBeyondEnd,
  kDosHeaderCut,
  kPeHeaderBeyondEnd,
  kDosProgram,
  kPeHeaderCut,
  kPeOptionalHeaderCut,
  kPeUnknownKind,
  kPeProgram,
  kPeSectionTableBeyondEnd,
  kPeSectionBeyondEnd,
  kEmptyFile,
  kUnknownFormat,
};

struct LibraryFileInfo {
  LibraryFileKind kind = LibraryFileKind::kMissing;
  LibraryFormat format = LibraryFormat::kUnknown;
  int bits = 0;          // 32 or 64 once the header said so, else 0
  unsigned machine = 0;  // ELF e_machine or PE Machine
  LibraryFileDetail detail = LibraryFileDetail::kNone;
};

class LibraryFile {
 public:
  static LibraryFileInfo Inspect(const std::string& path);
  // The format, word size and machine of the libraries this process loads.
  static LibraryFileInfo ThisProcess();
  static bool FitsThisProcess(const LibraryFileInfo& info);
  // "x86-64", "i386", "AArch64", ... or the number in hex.
  static std::string MachineName(LibraryFormat format, unsigned machine);
  // The detail in English: "a folder", "the ELF header is cut short", ...; empty for kNone.
  static const char* DetailText(LibraryFileDetail detail);
  static std::vector<std::string> Exports(const std::string& path);
  static std::vector<std::string> Imports(const std::string& path);
};

}  // namespace platform

#endif  // CARDLINK_PLATFORM_LIBRARY_FILE_H_
