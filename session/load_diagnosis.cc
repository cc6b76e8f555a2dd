/*
 * Finds out why a library file does not load, or which copy of it would, and says so in the run's
 * language. The checks go from the file to the system: DescribeLibraryFile inspects the file, and
 * ExplainFailedLoad asks the loader only when the file itself gives no reason.
 * VendorLibraryProblems runs them over the two places of each vendor library, and
 * SimulatedReaderLibraries goes through the same places in the same order. An empty string means
 * that no problem was found, which is what callers test; the state shared with the platform layer
 * is its last load failure.
 */
#include "session/load_diagnosis.h"

#include <sys/stat.h>

#include "platform/library_file.h"
#include "platform/library_load.h"
#include "platform/windows_api.h"
#include "session/library_entries.h"
#include "session/texts.h"
#include "sim/simulated_marker.h"

namespace cardlink {
namespace {

using platform::LibraryFile;
using platform::LibraryFileInfo;
using platform::LibraryFileKind;
using platform::LibraryFormat;

#if defined(_WIN32)
// LoadLibraryA takes backslashes only.
const char kSeparator[] = "\\";
#else
const char kSeparator[] = "/";
#endif

// The system's reason for the failed load of `path`, from this program's own load of it when
// the platform layer kept one, else from one load made now.
platform::LibraryLoadFailure SystemReason(const std::string& path) {
  // The kept failure may belong to another library, so it counts only when its path is spelled
  // exactly as `path`; otherwise a load is made here, which also runs the library's own start-up
  // code.
  platform::LibraryLoadFailure failure;
  if (platform::LastLibraryLoadFailure(&failure) && failure.path == path) return failure;
  HMODULE module = platform::LoadLibraryKeepingReason(path.c_str());
  if (module != nullptr) {
    FreeLibrary(module);
    // Code 0 with an empty reason tells ExplainFailedLoad that the library loads now.
    return platform::LibraryLoadFailure{path, 0, std::string()};
  }
  if (platform::LastLibraryLoadFailure(&failure) && failure.path == path) return failure;
  // The text matters here: with code 0 and no reason this failure would be taken for a successful
  // load.
  return platform::LibraryLoadFailure{path, 0, Say(Text::kLibraryDidNotLoad)};
}

#if defined(_WIN32)
// The DLLs that `path` imports and that the search for them (loaded already, the library's own
// folder, the program folder, the system folders, PATH) does not find.
std::vector<std::string> MissingImports(const std::string& path) {
  std::vector<std::string> missing;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the folder is then empty
  // and the stat below is skipped.
  std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
  for (const std::string& name : LibraryFile::Imports(path)) {
    if (GetModuleHandleA(name.c_str()) != nullptr) continue;
    char found[MAX_PATH];
    // Any result but 0 means found, even a length too large for the buffer, whose content is not
    // used.
    if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) continue;
    struct stat status {};
    if (!folder.empty() && stat((folder + name).c_str(), &status) == 0) continue;
    missing.push_back(name);
  }
  return missing;
}
#endif

std::string DependencyText(const std::vector<std::string>& names) {
  return Say(
      names.size() == 1 ? Text::kLibraryDependencyMissing : Text::kLibraryDependenciesMissing,
      {SayList(names)});
}

}  // namespace

// What the platform found in a library file, in the run's language.
std::string DetailOf(platform::LibraryFileDetail detail) {
  using platform::LibraryFileDetail;
  static const struct {
    LibraryFileDetail detail;
    Text text;
  } kDetails[] = {
      {LibraryFileDetail::kFolder, Text::kLibraryDetailFolder},
      {LibraryFileDetail::kNotARegularFile, Text::kLibraryDetailNotARegularFile},
      {LibraryFileDetail::kElfHeaderCut, Text::kLibraryDetailElfHeaderCut},
      {LibraryFileDetail::kElfUnknownClass, Text::kLibraryDetailElfUnknownClass},
      {LibraryFileDetail::kElfBigEndian, Text::kLibraryDetailElfBigEndian},
      {LibraryFileDetail::kElfProgram, Text::kLibraryDetailElfProgram},
      {LibraryFileDetail::kElfObjectFile, Text::kLibraryDetailElfObjectFile},
      {LibraryFileDetail::kElfNoProgramHeaders, Text::kLibraryDetailElfNoProgramHeaders},
      {LibraryFileDetail::kElfProgramHeadersBeyondEnd,
       Text::kLibraryDetailElfProgramHeadersBeyondEnd},
      {LibraryFileDetail::kElfSegmentBeyondEnd, Text::kLibraryDetailElfSegmentBeyondEnd},
      {LibraryFileDetail::kDosHeaderCut, Text::kLibraryDetailDosHeaderCut},
      {LibraryFileDetail::kPeHeaderBeyondEnd, Text::kLibraryDetailPeHeaderBeyondEnd},
      {LibraryFileDetail::kDosProgram, Text::kLibraryDetailDosProgram},
      {LibraryFileDetail::kPeHeaderCut, Text::kLibraryDetailPeHeaderCut},
      {LibraryFileDetail::kPeOptionalHeaderCut, Text::kLibraryDetailPeOptionalHeaderCut},
      {LibraryFileDetail::kPeUnknownKind, Text::kLibraryDetailPeUnknownKind},
      {LibraryFileDetail::kPeProgram, Text::kLibraryDetailPeProgram},
      {LibraryFileDetail::kPeSectionTableBeyondEnd, Text::kLibraryDetailPeSectionTableBeyondEnd},
      {LibraryFileDetail::kPeSectionBeyondEnd, Text::kLibraryDetailPeSectionBeyondEnd},
      {LibraryFileDetail::kEmptyFile, Text::kLibraryDetailEmptyFile},
      {LibraryFileDetail::kUnknownFormat, Text::kLibraryDetailUnknownFormat},
  };
  for (const auto& known : kDetails) {
    if (known.detail == detail) return Say(known.text);
  }
  // A detail without a row in the table gives an empty text, so a new detail needs its row above.
  return std::string();
}

std::string DescribeLibraryFile(const std::string& path) {
  LibraryFileInfo info = LibraryFile::Inspect(path);
  switch (info.kind) {
    case LibraryFileKind::kMissing:
      return Say(Text::kLibraryFileMissing);
    case LibraryFileKind::kNotAFile:
      return Say(info.detail == platform::LibraryFileDetail::kFolder ? Text::kLibraryFolder
                                                                     : Text::kLibraryNotAFile);
    case LibraryFileKind::kUnreadable:
      return Say(Text::kLibraryUnreadable);
    case LibraryFileKind::kNotALibrary:
      return Say(Text::kLibraryNotALibrary, {DetailOf(info.detail)});
    case LibraryFileKind::kTruncated:
      return Say(Text::kLibraryTruncated, {DetailOf(info.detail)});
    case LibraryFileKind::kLibrary:
      break;
  }
  if (LibraryFile::FitsThisProcess(info)) return std::string();
  LibraryFileInfo self = LibraryFile::ThisProcess();
  // Format, word size and machine are compared in this order, so that the broadest difference is
  // the one named. A 32-bit Windows DLL in a 64-bit Linux process is reported as a Windows DLL of
  // 32 bits, not as a wrong word size.
  if (info.format != self.format) {
    return Say(
        info.format == LibraryFormat::kPe ? Text::kLibraryWindowsDll : Text::kLibraryLinuxLibrary,
        {std::to_string(info.bits)});
  }
  if (info.bits != self.bits) {
    return Say(Text::kLibraryWordSize, {std::to_string(info.bits), std::to_string(self.bits)});
  }
  return Say(Text::kLibraryMachine, {LibraryFile::MachineName(info.format, info.machine),
                                     LibraryFile::MachineName(self.format, self.machine)});
}

std::string ExplainFailedLoad(const std::string& path) {
  std::string problem = DescribeLibraryFile(path);
  if (!problem.empty()) return problem;
  platform::LibraryLoadFailure failure = SystemReason(path);
  // Both are tested, since a failure may carry a reason while its code is 0.
  if (failure.reason.empty() && failure.code == 0) return std::string();
#if defined(_WIN32)
  constexpr unsigned long kModuleNotFound = 126;  // ERROR_MOD_NOT_FOUND
  std::string system = "error " + std::to_string(failure.code) + ": " + failure.reason;
  if (failure.code == kModuleNotFound) {
    // Error 126 does not say which DLL is missing, so the file's direct imports are searched for.
    // When all of them are found, the gap may lie in a dependency's own imports, and the system's
    // words are given instead.
    std::vector<std::string> missing = MissingImports(path);
    if (!missing.empty()) return DependencyText(missing);
    return Say(Text::kLibraryDependencyMissingSystem, {system});
  }
  return Say(Text::kLibraryDidNotLoadBecause, {system});
#else
  // dlerror names a missing dependency first: "libx.so.1: cannot open shared object file: ...".
  const std::string notFound = ": cannot open shared object file";
  size_t at = failure.reason.find(notFound);
  if (at != std::string::npos) {
    std::string name = failure.reason.substr(0, at);
    // When the text before the marker is `path`, the loader could not open the library itself,
    // which is no dependency; the whole reason is then given below. From "libx.so.1: cannot
    // open..." the name taken is "libx.so.1".
    if (name != path) return DependencyText({name});
  }
  return Say(Text::kLibraryDidNotLoadBecause, {failure.reason});
#endif
}

std::string ModuleFileProblem(const std::string& programFolder) {
  const std::string path = programFolder + kSeparator + CARDLINK_MODULE_FILE;
  // The module is only inspected here, not loaded, so a missing dependency of it does not show.
  std::string problem = DescribeLibraryFile(path);
  return problem.empty() ? problem : Say(Text::kModuleWillNotLoad, {path, problem});
}

std::vector<std::string> VendorLibraryProblems(const std::string& programFolder,
                                               const std::string& deviceDir, bool tryLoading) {
  std::vector<std::string> problems;
  for (const char* library : {"sdtapi.dll", "WltRS.dll"}) {
    // The device's folder comes before the program folder, and the first copy without a problem
    // ends the search. Each library thus adds at most one line: its entries' problem, or the
    // reasons of both places.
    const std::string places[] = {
        programFolder + kSeparator + "hardware" + kSeparator + deviceDir + kSeparator + library,
        programFolder + kSeparator + library};
    std::vector<std::string> tried;
    bool loads = false;
    for (const std::string& place : places) {
      std::string problem = DescribeLibraryFile(place);
      // Without tryLoading a copy counts as loading once its file passes the inspection.
      if (problem.empty() && tryLoading) problem = ExplainFailedLoad(place);
      if (problem.empty()) {
        // The copy the module takes: it must also export the entries the module looks up.
        loads = true;
        const std::string entries = LibraryEntryProblem(place, library);
        if (!entries.empty()) {
          problems.push_back(Say(Text::kLibraryWillNotWork, {library, place, entries}));
        }
        break;
      }
      // These reasons are shown only if no place has a usable copy; a later copy that loads
      // discards them.
      tried.push_back(SayLabelled(place, problem));
    }
    if (!loads) {
      problems.push_back(Say(Text::kVendorLibraryWillNotLoad, {library, SayClauses(tried)}));
    }
  }
  return problems;
}

std::vector<std::string> SimulatedReaderLibraries(const std::string& programFolder,
                                                  const std::string& deviceDir) {
  std::vector<std::string> simulated;
  for (const char* library : {"sdtapi.dll", "WltRS.dll"}) {
    const std::string places[] = {
        programFolder + kSeparator + "hardware" + kSeparator + deviceDir + kSeparator + library,
        programFolder + kSeparator + library};
    for (const std::string& place : places) {
#if defined(_WIN32)
      // On Windows the inspection keeps a file that is no fitting library from reaching
      // LoadLibraryA.
      if (!DescribeLibraryFile(place).empty()) continue;
#endif
      // The POSIX LoadLibraryA refuses itself a file that must not be mapped, and reads the
      // headers of a file only at its first load: asked at each initialisation while the module
      // holds both libraries, this reads no file.
      HMODULE handle = LoadLibraryA(place.c_str());
      if (handle == nullptr) continue;
      // The marker is only looked up, never called: its presence among the exports is the answer.
      if (GetProcAddress(handle, SDTSIM_MARKER_ENTRY) != nullptr) simulated.push_back(place);
      // This gives back just the reference taken above; a library that the module holds stays
      // loaded.
      FreeLibrary(handle);
      // The first copy that loads decides, marked or not: a simulated library in the program
      // folder is not listed when the device's folder has one that loads.
      break;
    }
  }
  return simulated;
}

}  // namespace cardlink
