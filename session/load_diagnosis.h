// Load diagnosis: why a library will not load into this program, in plain words, for the
// user of a host application.
//
// DescribeLibraryFile reads only the file's headers (nothing is loaded): the file is missing,
// a folder, not a library, truncated, a library for another system, of the other word size
// ("a 32-bit library and this is a 64-bit program", or the reverse) or for another machine.
// It returns an empty text for a file that this program could load.
// ExplainFailedLoad is for a load that failed: the file's problem when it has one, else the
// system's reason, kept by the platform layer (platform/library_load.h) for the load of this
// path or, when that was not this program's own load (the module loads the vendor libraries
// itself), from one load of the path made here; a missing library that it depends on is named
// where the system names it (dlerror on Linux; on Windows the imports the search cannot find).
// VendorLibraryProblems checks sdtapi.dll and WltRS.dll where the module looks for them (the
// device directory under hardware/, then the program folder): one line for each library that
// loads from neither place, naming both places, and one for the copy the module takes when it
// lacks entries under their plain names (session/library_entries.h), naming them and the
// decorated names in their place. With tryLoading it also loads each library whose headers
// are fine, to find missing dependencies; without, it loads nothing (the entries are read from
// the export table).
// ModuleFileProblem is DescribeLibraryFile for the plug-in module in the program folder, as a
// line naming the module ("" when its headers are fine).
// SimulatedReaderLibraries names the vendor libraries, of the ones that the module binds (for
// each, the first of its two places whose file this program can load), that carry the
// simulated reader's mark (sim/simulated_marker.h): the stand-ins, not the vendor's. It loads
// each such file for the moment of the question; a library that the module holds loaded is
// only counted up and down again.
#ifndef CARDLINK_SESSION_LOAD_DIAGNOSIS_H_
#define CARDLINK_SESSION_LOAD_DIAGNOSIS_H_

#include <string>
#include <vector>

namespace cardlink {

std::string DescribeLibraryFile(const std::string& path);
std::string ExplainFailedLoad(const std::string& path);
std::vector<std::string> VendorLibraryProblems(const std::string& programFolder,
                                               const std::string& deviceDir, bool tryLoading);
std::string ModuleFileProblem(const std::string& programFolder);
std::vector<std::string> SimulatedReaderLibraries(const std::string& programFolder,
                                                  const std::string& deviceDir);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_LOAD_DIAGNOSIS_H_
