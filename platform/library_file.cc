/*
 * Reads the headers of a library file from disk, without loading it, to tell whether it is a
 * complete ELF or PE shared library, for what machine, and which names it exports or imports. Open
 * settles what the path is, Bytes then gives bounds-checked reads, and the first bytes choose
 * between InspectElf and InspectPe. Both return early with a kind and a detail as soon as one
 * check fails. The name readers run the same inspection first, so they walk tables only in a file
 * that passed it.
 */
#include "platform/library_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace platform {
namespace {

// ELF constants (elf.h is not on every build machine of the Windows build).
constexpr unsigned kElfClass32 = 1;
constexpr unsigned kElfClass64 = 2;
constexpr unsigned kElfLittleEndian = 1;
// Values of the file type field at offset 16. Of these only the shared type is accepted as a
// library.
constexpr unsigned kElfExecutable = 2;
constexpr unsigned kElfShared = 3;
constexpr unsigned kElfLoad = 1;
// Machine numbers of the ELF header. PE numbers the same processors differently, so a machine
// value means something only together with its format.
constexpr unsigned kElfX86 = 3;
constexpr unsigned kElfArm = 40;
constexpr unsigned kElfX86_64 = 62;
constexpr unsigned kElfAArch64 = 183;

// PE constants.
constexpr unsigned kPeI386 = 0x14c;
constexpr unsigned kPeArm = 0x1c4;
constexpr unsigned kPeAmd64 = 0x8664;
constexpr unsigned kPeArm64 = 0xaa64;
// A bit in the characteristics field, tested with a mask because other bits are set beside it.
constexpr unsigned kPeDll = 0x2000;
constexpr unsigned kPe32Magic = 0x10b;
constexpr unsigned kPe32PlusMagic = 0x20b;

// A file read by offset; every read past the end fails rather than returning short data.
class Bytes {
 public:
  // The size comes from Open, which examined the path before; the ranges are checked against it
  // and not against the stream.
  Bytes(const std::string& path, std::uint64_t size) : in_(path, std::ios::binary), size_(size) {}
  bool open() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }
  bool Read(std::uint64_t offset, void* out, std::uint64_t length) {
    // Comparing with the remainder instead of adding offset and length avoids an overflow on huge
    // values from the file. With size 100, offset 90 and length 20 the remainder is 10, so the
    // read fails.
    if (offset > size_ || length > size_ - offset) return false;
    // An earlier short read leaves the stream in a failed state, in which the seek and the read
    // would do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(length));
    // The size was taken earlier, so a file that has shrunk since, or a read error, shows up here
    // as a short count.
    return static_cast<std::uint64_t>(in_.gcount()) == length;
  }
  // Little-endian integers of 1, 2, 4 or 8 bytes; 0 past the end (callers test ranges first).
  std::uint64_t Uint(std::uint64_t offset, int width) {
    unsigned char b[8] = {0};
    if (!Read(offset, b, static_cast<std::uint64_t>(width))) return 0;
    std::uint64_t value = 0;
    // Starts at the highest byte, so the result does not depend on the byte order of the machine:
    // bytes 34 12 (hex) give 0x12 and then 0x1234.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | b[i];
    return value;
  }
  // The same range test as in Read but without touching the file, used before a table is walked.
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Ends at the zero byte, at the limit or at the end of the file, whichever comes first. A name
  // without an end is therefore cut at 512 characters, and an offset past the end gives an empty
  // string.
  std::string CString(std::uint64_t offset, std::size_t limit = 512) {
    std::string text;
    char c = 0;
    while (text.size() < limit && Read(offset + text.size(), &c, 1) && c != '\0') text += c;
    return text;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_;
};

// Takes the info by value and keeps what is already known, so a damaged file can still be reported
// with its format, bits and machine.
LibraryFileInfo Truncated(LibraryFileInfo info, LibraryFileDetail what) {
  info.kind = LibraryFileKind::kTruncated;
  info.detail = what;
  return info;
}

LibraryFileInfo NotALibrary(LibraryFileInfo info, LibraryFileDetail what) {
  info.kind = LibraryFileKind::kNotALibrary;
  info.detail = what;
  return info;
}

// Expects the caller to have checked the four magic bytes. The order matters: the class byte
// decides the width and thus the offset of most later fields.
LibraryFileInfo InspectElf(Bytes& file) {
  LibraryFileInfo info;
  info.format = LibraryFormat::kElf;
  unsigned char ident[16] = {0};
  if (!file.Read(0, ident, sizeof ident)) return Truncated(info, LibraryFileDetail::kElfHeaderCut);
  unsigned elfClass = ident[4];
  if (elfClass != kElfClass32 && elfClass != kElfClass64) {
    return NotALibrary(info, LibraryFileDetail::kElfUnknownClass);
  }
  info.bits = elfClass == kElfClass64 ? 64 : 32;
  if (ident[5] != kElfLittleEndian) return NotALibrary(info, LibraryFileDetail::kElfBigEndian);
  const bool wide = info.bits == 64;
  const std::uint64_t headerSize = wide ? 64 : 52;
  if (!file.Has(0, headerSize)) return Truncated(info, LibraryFileDetail::kElfHeaderCut);
  unsigned type = static_cast<unsigned>(file.Uint(16, 2));
  // Filled in before the type is judged, so that a rejected program also carries its machine.
  info.machine = static_cast<unsigned>(file.Uint(18, 2));
  if (type == kElfExecutable) return NotALibrary(info, LibraryFileDetail::kElfProgram);
  if (type != kElfShared) return NotALibrary(info, LibraryFileDetail::kElfObjectFile);
  // Addresses and offsets take 8 bytes in a 64-bit file and 4 in a 32-bit one, which shifts the
  // fields behind them; hence the pairs of offsets from here on.
  std::uint64_t phoff = file.Uint(wide ? 32 : 28, wide ? 8 : 4);
  std::uint64_t phentsize = file.Uint(wide ? 54 : 42, 2);
  std::uint64_t phnum = file.Uint(wide ? 56 : 44, 2);
  if (phnum == 0) return NotALibrary(info, LibraryFileDetail::kElfNoProgramHeaders);
  // An entry may be larger than the fields read here but not smaller. Both factors are 16-bit
  // values, so their product cannot overflow 64 bits.
  if (phentsize < (wide ? 56u : 32u) || !file.Has(phoff, phentsize * phnum)) {
    return Truncated(info, LibraryFileDetail::kElfProgramHeadersBeyondEnd);
  }
  for (std::uint64_t i = 0; i < phnum; ++i) {
    std::uint64_t at = phoff + i * phentsize;
    // Other entries describe parts that are not loaded by themselves, so only loadable segments
    // are checked.
    if (file.Uint(at, 4) != kElfLoad) continue;
    std::uint64_t offset = file.Uint(at + (wide ? 8 : 4), wide ? 8 : 4);
    std::uint64_t fileSize = file.Uint(at + (wide ? 32 : 16), wide ? 8 : 4);
    // Checks the bytes stored in the file, not the size in memory, which may be larger. A segment
    // at 0x1000 with 0x500 bytes needs a file of at least 0x1500 bytes.
    if (!file.Has(offset, fileSize)) {
      return Truncated(info, LibraryFileDetail::kElfSegmentBeyondEnd);
    }
  }
  info.kind = LibraryFileKind::kLibrary;
  return info;
}

// The PE layout the other readers need: where the optional header and the sections are.
struct PeLayout {
  std::uint64_t optional = 0;
  std::uint64_t sections = 0;
  unsigned sectionCount = 0;
  bool plus = false;  // PE32+ (64-bit)
};

// The layout is filled only when the file passes as a library, and may be null when the caller
// wants just the verdict.
LibraryFileInfo InspectPe(Bytes& file, PeLayout* layout) {
  LibraryFileInfo info;
  info.format = LibraryFormat::kPe;
  if (!file.Has(0, 64)) return Truncated(info, LibraryFileDetail::kDosHeaderCut);
  // The field at 0x3c of the MS-DOS header holds the offset of the Windows header.
  std::uint64_t pe = file.Uint(0x3c, 4);
  unsigned char signature[4] = {0};
  // An offset at or past the end of a file longer than 64 bytes is taken as a Windows file cut
  // short. Otherwise no Windows header is assumed: in a file of 1000 bytes, offset 2000 counts as
  // truncated and offset 998 as an MS-DOS program.
  if (!file.Read(pe, signature, 4)) {
    return file.size() > 0x40 && pe >= file.size()
               ? Truncated(info, LibraryFileDetail::kPeHeaderBeyondEnd)
               : NotALibrary(info, LibraryFileDetail::kDosProgram);
  }
  if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0) {
    return NotALibrary(info, LibraryFileDetail::kDosProgram);
  }
  if (!file.Has(pe + 4, 20)) return Truncated(info, LibraryFileDetail::kPeHeaderCut);
  info.machine = static_cast<unsigned>(file.Uint(pe + 4, 2));
  unsigned sectionCount = static_cast<unsigned>(file.Uint(pe + 6, 2));
  std::uint64_t optionalSize = file.Uint(pe + 20, 2);
  unsigned characteristics = static_cast<unsigned>(file.Uint(pe + 22, 2));
  // The 4 signature bytes and the 20-byte file header come first, which makes 24.
  std::uint64_t optional = pe + 24;
  if (optionalSize < 2 || !file.Has(optional, optionalSize)) {
    return Truncated(info, LibraryFileDetail::kPeOptionalHeaderCut);
  }
  unsigned magic = static_cast<unsigned>(file.Uint(optional, 2));
  if (magic != kPe32Magic && magic != kPe32PlusMagic) {
    return NotALibrary(info, LibraryFileDetail::kPeUnknownKind);
  }
  info.bits = magic == kPe32PlusMagic ? 64 : 32;
  // Tested before the sections, so a program is reported as a program even if its sections are cut
  // off.
  if ((characteristics & kPeDll) == 0) return NotALibrary(info, LibraryFileDetail::kPeProgram);
  // The section table follows the optional header directly, so its place depends on the size
  // stated in the file and not on a fixed length.
  std::uint64_t sections = optional + optionalSize;
  if (!file.Has(sections, 40ull * sectionCount)) {
    return Truncated(info, LibraryFileDetail::kPeSectionTableBeyondEnd);
  }
  for (unsigned i = 0; i < sectionCount; ++i) {
    std::uint64_t at = sections + 40ull * i;
    std::uint64_t rawSize = file.Uint(at + 16, 4);
    std::uint64_t rawOffset = file.Uint(at + 20, 4);
    // A section without stored data has no bytes in the file, and its offset need not mean
    // anything.
    if (rawSize != 0 && !file.Has(rawOffset, rawSize)) {
      return Truncated(info, LibraryFileDetail::kPeSectionBeyondEnd);
    }
  }
  if (layout != nullptr) {
    layout->optional = optional;
    layout->sections = sections;
    layout->sectionCount = sectionCount;
    layout->plus = info.bits == 64;
  }
  info.kind = LibraryFileKind::kLibrary;
  return info;
}

// The file offset of a relative virtual address, through the section table; 0 if none.
std::uint64_t PeOffset(Bytes& file, const PeLayout& layout, std::uint64_t rva) {
  for (unsigned i = 0; i < layout.sectionCount; ++i) {
    std::uint64_t at = layout.sections + 40ull * i;
    std::uint64_t virtualSize = file.Uint(at + 8, 4);
    std::uint64_t address = file.Uint(at + 12, 4);
    std::uint64_t rawSize = file.Uint(at + 16, 4);
    std::uint64_t rawOffset = file.Uint(at + 20, 4);
    // Stored data is padded and can exceed the virtual size, or fall short of it, so the larger of
    // the two bounds the section.
    std::uint64_t extent = virtualSize > rawSize ? virtualSize : rawSize;
    // With a section at address 0x1000 stored at 0x400, address 0x1234 gives 0x400 + 0x234 =
    // 0x634. The result is not compared with the file size; that is left to the readers that use
    // it.
    if (rva >= address && rva < address + extent) return rawOffset + (rva - address);
  }
  return 0;
}

// Data directory `index` (0 exports, 1 imports): its RVA, or 0.
std::uint64_t PeDirectory(Bytes& file, const PeLayout& layout, int index) {
  // The entries start right after their count, 16 bytes later in PE32+ because some fields before
  // them are wider. Each takes 8 bytes, an address and a size, so the imports of a PE32+ file are
  // at 120.
  std::uint64_t directories = layout.optional + (layout.plus ? 112 : 96);
  std::uint64_t count = file.Uint(layout.optional + (layout.plus ? 108 : 92), 4);
  if (static_cast<std::uint64_t>(index) >= count) return 0;
  return file.Uint(directories + 8ull * index, 4);
}

// Opens `path` as a library file: the checks before any header is read.
LibraryFileInfo Open(const std::string& path, std::uint64_t* size) {
  LibraryFileInfo info;
  struct stat status {};
  // The info goes back with its default kind and the size is left unset, so callers must look at
  // the kind before they use the size.
  if (stat(path.c_str(), &status) != 0) return info;
  if (!S_ISREG(status.st_mode)) {
    info.kind = LibraryFileKind::kNotAFile;
    info.detail =
        S_ISDIR(status.st_mode) ? LibraryFileDetail::kFolder : LibraryFileDetail::kNotARegularFile;
    return info;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  // Means no more than "go on" at this point: the path is a regular file, and the headers still
  // have to be judged.
  info.kind = LibraryFileKind::kLibrary;
  return info;
}

// Names read from a whole PE file by `read` (the exports, the imports); none for any other.
template <typename Reader>
std::vector<std::string> ReadPeNames(const std::string& path, Reader read) {
  std::vector<std::string> names;
  std::uint64_t size = 0;
  if (Open(path, &size).kind != LibraryFileKind::kLibrary) return names;
  Bytes file(path, size);
  PeLayout layout;
  // The reader runs only after InspectPe has accepted the file and thereby filled the layout it
  // needs.
  if (!file.open() || InspectPe(file, &layout).kind != LibraryFileKind::kLibrary) return names;
  read(file, layout, &names);
  return names;
}

// The names an ELF shared object exports: the defined global and weak symbols of its dynamic
// symbol table (.dynsym, found through the section headers), in table order; none for a file
// that is no complete ELF library or has no section headers.
std::vector<std::string> ElfExports(const std::string& path) {
  constexpr unsigned kDynamicSymbols = 11;  // SHT_DYNSYM
  constexpr unsigned kGlobal = 1, kWeak = 2;
  std::vector<std::string> names;
  std::uint64_t size = 0;
  if (Open(path, &size).kind != LibraryFileKind::kLibrary) return names;
  Bytes file(path, size);
  unsigned char magic[4] = {0};
  if (!file.open() || !file.Read(0, magic, 4) || magic[0] != 0x7f || magic[1] != 'E' ||
      magic[2] != 'L' || magic[3] != 'F') {
    return names;
  }
  const LibraryFileInfo info = InspectElf(file);
  if (info.kind != LibraryFileKind::kLibrary) return names;
  const bool wide = info.bits == 64;
  const int word = wide ? 8 : 4;
  const std::uint64_t shoff = file.Uint(wide ? 40 : 32, word);
  const std::uint64_t shentsize = file.Uint(wide ? 58 : 46, 2);
  const std::uint64_t shnum = file.Uint(wide ? 60 : 48, 2);
  // An offset of 0 means that the file has no section headers, as a stripped library may.
  if (shoff == 0 || shentsize < (wide ? 64u : 40u) || !file.Has(shoff, shentsize * shnum)) {
    return names;
  }
  auto sectionOffset = [&](std::uint64_t index) {
    return file.Uint(shoff + index * shentsize + (wide ? 24 : 16), word);
  };
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t header = shoff + i * shentsize;
    if (file.Uint(header + 4, 4) != kDynamicSymbols) continue;
    const std::uint64_t offset = sectionOffset(i);
    const std::uint64_t length = file.Uint(header + (wide ? 32 : 20), word);
    const std::uint64_t link = file.Uint(header + (wide ? 40 : 24), 4);
    const std::uint64_t entry = file.Uint(header + (wide ? 56 : 36), word);
    // The lower bound on the entry size also keeps the loop below moving, as a size of 0 would
    // never advance. A broken table ends the search with no names.
    if (link >= shnum || entry < (wide ? 24u : 16u) || !file.Has(offset, length)) break;
    const std::uint64_t strings = sectionOffset(link);
    // The condition leaves out an incomplete entry at the end of the table.
    for (std::uint64_t at = offset; at + entry <= offset + length; at += entry) {
      const std::uint64_t name = file.Uint(at, 4);
      const unsigned symbolInfo = static_cast<unsigned>(file.Uint(at + (wide ? 4 : 12), 1));
      const std::uint64_t section = file.Uint(at + (wide ? 6 : 14), 2);
      // The upper four bits hold the binding and the lower four the type: 0x12 is binding 1, a
      // global symbol.
      const unsigned binding = symbolInfo >> 4;
      // Section 0 marks a symbol that this library needs from elsewhere, so it is not an export.
      if (name == 0 || section == 0 || (binding != kGlobal && binding != kWeak)) continue;
      names.push_back(file.CString(strings + name));
    }
    break;
  }
  return names;
}

}  // namespace

LibraryFileInfo LibraryFile::Inspect(const std::string& path) {
  std::uint64_t size = 0;
  LibraryFileInfo opened = Open(path, &size);
  if (opened.kind != LibraryFileKind::kLibrary) return opened;
  Bytes file(path, size);
  // The path is a regular file but cannot be opened for reading, which is reported separately from
  // a bad format.
  if (!file.open()) {
    LibraryFileInfo info;
    info.kind = LibraryFileKind::kUnreadable;
    return info;
  }
  unsigned char magic[4] = {0};
  if (file.Read(0, magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
      magic[3] == 'F') {
    return InspectElf(file);
  }
  // Reads just two bytes, because the read of four fails on a shorter file. A file of only "MZ"
  // thus gets the detail for a cut MS-DOS header.
  if (file.Read(0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z') return InspectPe(file, nullptr);
  LibraryFileInfo info;
  return NotALibrary(info,
                     size == 0 ? LibraryFileDetail::kEmptyFile : LibraryFileDetail::kUnknownFormat);
}

// The texts are fixed strings that the caller must not free, worded to fit into a longer message.
const char* LibraryFile::DetailText(LibraryFileDetail detail) {
  switch (detail) {
    case LibraryFileDetail::kFolder:
      return "a folder";
    case LibraryFileDetail::kNotARegularFile:
      return "not a regular file";
    case LibraryFileDetail::kElfHeaderCut:
      return "the ELF header is cut short";
    case LibraryFileDetail::kElfUnknownClass:
      return "an ELF file of unknown class";
    case LibraryFileDetail::kElfBigEndian:
      return "a big-endian ELF file";
    case LibraryFileDetail::kElfProgram:
      return "an ELF program, not a shared library";
    case LibraryFileDetail::kElfObjectFile:
      return "an ELF object file, not a shared library";
    case LibraryFileDetail::kElfNoProgramHeaders:
      return "an ELF file without program headers";
    case LibraryFileDetail::kElfProgramHeadersBeyondEnd:
      return "the program headers lie beyond the end of the file";
    case LibraryFileDetail::kElfSegmentBeyondEnd:
      return "a loadable segment ends beyond the end of the file";
    case LibraryFileDetail::kDosHeaderCut:
      return "the MS-DOS header is cut short";
    case LibraryFileDetail::kPeHeaderBeyondEnd:
      return "the Windows header lies beyond the end of the file";
    case LibraryFileDetail::kDosProgram:
      return "an MS-DOS program";
    case LibraryFileDetail::kPeHeaderCut:
      return "the Windows header is cut short";
    case LibraryFileDetail::kPeOptionalHeaderCut:
      return "the Windows optional header is cut short";
    case LibraryFileDetail::kPeUnknownKind:
      return "a Windows file of unknown kind";
    case LibraryFileDetail::kPeProgram:
      return "a Windows program, not a DLL";
    case LibraryFileDetail::kPeSectionTableBeyondEnd:
      return "the section table lies beyond the end of the file";
    case LibraryFileDetail::kPeSectionBeyondEnd:
      return "a section ends beyond the end of the file";
    case LibraryFileDetail::kEmptyFile:
      return "an empty file";
    case LibraryFileDetail::kUnknownFormat:
      return "neither an ELF nor a Windows library";
    // Has no text of its own and leaves the switch for the empty string below. Without a default
    // label, compilers can warn when a new detail has no case.
    case LibraryFileDetail::kNone:
      break;
  }
  return "";
}

// Settled when this code is built, not by looking at the running system: with 8-byte pointers the
// bits are 64. On a processor not listed, the machine keeps its default.
LibraryFileInfo LibraryFile::ThisProcess() {
  LibraryFileInfo info;
  info.kind = LibraryFileKind::kLibrary;
  info.bits = static_cast<int>(sizeof(void*) * 8);
#if defined(_WIN32)
  info.format = LibraryFormat::kPe;
#if defined(__x86_64__) || defined(_M_X64)
  info.machine = kPeAmd64;
#elif defined(__i386__) || defined(_M_IX86)
  info.machine = kPeI386;
#elif defined(__aarch64__) || defined(_M_ARM64)
  info.machine = kPeArm64;
#endif
#else
  info.format = LibraryFormat::kElf;
#if defined(__x86_64__)
  info.machine = kElfX86_64;
#elif defined(__i386__)
  info.machine = kElfX86;
#elif defined(__aarch64__)
  info.machine = kElfAArch64;
#elif defined(__arm__)
  info.machine = kElfArm;
#endif
#endif
  return info;
}

bool LibraryFile::FitsThisProcess(const LibraryFileInfo& info) {
  LibraryFileInfo self = ThisProcess();
  // Format, width and machine must all agree. A machine of 0 for this process means it is not
  // known, and that comparison is then left out.
  return info.kind == LibraryFileKind::kLibrary && info.format == self.format &&
         info.bits == self.bits && (self.machine == 0 || info.machine == self.machine);
}

std::string LibraryFile::MachineName(LibraryFormat format, unsigned machine) {
  if (format == LibraryFormat::kElf) {
    switch (machine) {
      case kElfX86:
        return "i386";
      case kElfX86_64:
        return "x86-64";
      case kElfArm:
        return "ARM";
      case kElfAArch64:
        return "AArch64";
    }
  } else if (format == LibraryFormat::kPe) {
    switch (machine) {
      case kPeI386:
        return "i386";
      case kPeAmd64:
        return "x86-64";
      case kPeArm:
        return "ARM";
      case kPeArm64:
        return "ARM64";
    }
  }
  // Numbers without a name are shown in hex, so 243 gives "0xf3". With 32-bit values the text
  // takes at most 11 bytes including its end.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", machine);
  return text;
}

std::vector<std::string> LibraryFile::Exports(const std::string& path) {
  std::vector<std::string> elf = ElfExports(path);
  // An empty list sends the file on to the PE reader, so the caller need not know the format.
  if (!elf.empty()) return elf;
  return ReadPeNames(
      path, [](Bytes& file, const PeLayout& layout, std::vector<std::string>* names) {
        std::uint64_t directory = PeOffset(file, layout, PeDirectory(file, layout, 0));
        if (directory == 0 || !file.Has(directory, 40)) return;
        // This counts the names, not the functions, so exports that have only a number do not
        // appear.
        std::uint64_t count = file.Uint(directory + 24, 4);
        std::uint64_t table = PeOffset(file, layout, file.Uint(directory + 32, 4));
        if (table == 0 || !file.Has(table, 4 * count)) return;
        for (std::uint64_t i = 0; i < count; ++i) {
          // The table holds addresses of names, so each name takes two translations: the table
          // first and then the entry. A name that lies in no section is skipped.
          std::uint64_t name = PeOffset(file, layout, file.Uint(table + 4 * i, 4));
          if (name != 0) names->push_back(file.CString(name));
        }
      });
}

std::vector<std::string> LibraryFile::Imports(const std::string& path) {
  return ReadPeNames(
      path, [](Bytes& file, const PeLayout& layout, std::vector<std::string>* names) {
        // A file without an import directory gives 0 here and the loop does not start.
        std::uint64_t descriptor = PeOffset(file, layout, PeDirectory(file, layout, 1));
        // Import descriptors of 20 bytes, ended by one of zeros; the name's RVA at +12.
        for (; descriptor != 0 && file.Has(descriptor, 20); descriptor += 20) {
          std::uint64_t nameRva = file.Uint(descriptor + 12, 4);
          // Ends the list on a missing name alone, without looking at the other fields of the
          // descriptor. The range test in the loop stops a table that lacks this end.
          if (nameRva == 0) break;
          std::uint64_t name = PeOffset(file, layout, nameRva);
          if (name != 0) names->push_back(file.CString(name));
        }
      });
}

}  // namespace platform
