// Library entries: whether a vendor library exports the entries the reader looks up, read from
// its export table (platform/library_file.h; nothing is loaded).
//
// The reader looks each entry up by its plain name ("SDT_OpenPort"), so a library that exports
// it only under a decorated name is as good as one without it: "_SDT_OpenPort@4" or
// "SDT_OpenPort@4" (a __stdcall name as a 32-bit Windows compiler decorates it), "@SDT_OpenPort@4"
// (__fastcall), "?SDT_OpenPort@@YGHH@Z" (a C++ name of a Windows compiler), "_Z12SDT_OpenPorti"
// (a C++ name of GCC or Clang).
//
// CheckEntries compares a library's exports with the entries it should have: the entries
// missing under their plain names, and for those the decorated names that stand in their place.
// EntryProblem says it in one line for the user ("" when nothing is missing).
#ifndef CARDLINK_SESSION_LIBRARY_ENTRIES_H_
#define CARDLINK_SESSION_LIBRARY_ENTRIES_H_

#include <string>
#include <vector>

namespace cardlink {

struct EntryCheck {
  std::vector<std::string> missing;    // in the order of the entries asked for
  std::vector<std::string> decorated;  // exports that decorate a missing entry, in export order
};

bool IsDecoratedName(const std::string& exported, const std::string& entry);
EntryCheck CheckEntries(const std::vector<std::string>& exports,
                        const std::vector<std::string>& entries);
std::string EntryProblem(const EntryCheck& check, size_t entryCount);

// The entries of each vendor library, by its file name ("sdtapi.dll": the 17 SDT_ entries;
// "WltRS.dll": GetBmp); none for another name.
std::vector<std::string> VendorEntries(const std::string& library);
// The problem of the library file at `path` (a "sdtapi.dll" or "WltRS.dll") with its entries,
// or "" when it exports them all or its exports cannot be read.
std::string LibraryEntryProblem(const std::string& path, const std::string& library);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_LIBRARY_ENTRIES_H_
