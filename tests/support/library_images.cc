/*
 * Builds small ELF and PE files in memory as strings, writing little-endian header fields at fixed
 * offsets into a zero-filled buffer. Fields that are not written stay zero. Both builders choose
 * offsets and widths by word size, and the OtherBitness functions choose the builders' arguments
 * from this process's pointer size. ReadFile stands apart and returns a file's bytes unchanged.
 */
#include "tests/support/library_images.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace testsupport {
namespace {

// Stores the low `width` bytes of `value`, lowest first, and grows the image with zeros if the
// field ends past it. The shift limits `width` to 8. For example, 0x8664 with width 2 becomes the
// bytes 0x64, 0x86.
void Put(std::string* image, std::size_t offset, std::uint64_t value, int width) {
  if (image->size() < offset + width) image->resize(offset + width, '\0');
  for (int i = 0; i < width; ++i)
    (*image)[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string ElfImage(int bits, unsigned machine, unsigned type) {
  const bool wide = bits == 64;
  const std::size_t header = wide ? 64 : 52;
  const std::size_t phentsize = wide ? 56 : 32;
  const std::size_t size = 512;
  std::string image(size, '\0');
  image[0] = 0x7f;
  image[1] = 'E';
  image[2] = 'L';
  image[3] = 'F';
  image[4] = static_cast<char>(wide ? 2 : 1);  // class
  image[5] = 1;                                // little-endian
  image[6] = 1;                                // version
  Put(&image, 16, type, 2);
  Put(&image, 18, machine, 2);
  Put(&image, 20, 1, 4);
  Put(&image, wide ? 32 : 28, header, wide ? 8 : 4);  // e_phoff
  Put(&image, wide ? 52 : 40, header, 2);             // e_ehsize
  Put(&image, wide ? 54 : 42, phentsize, 2);
  Put(&image, wide ? 56 : 44, 1, 2);  // e_phnum
  // One PT_LOAD of the whole file.
  Put(&image, header, 1, 4);
  // The two classes order the program header's fields differently, so each needs its own offsets.
  if (wide) {
    Put(&image, header + 4, 5, 4);      // flags
    Put(&image, header + 8, 0, 8);      // offset
    Put(&image, header + 32, size, 8);  // filesz
    Put(&image, header + 40, size, 8);  // memsz
  } else {
    Put(&image, header + 4, 0, 4);      // offset
    Put(&image, header + 16, size, 4);  // filesz
    Put(&image, header + 20, size, 4);  // memsz
  }
  return image;
}

std::string PeImage(int bits, unsigned machine, bool dll) {
  const bool plus = bits == 64;
  const std::size_t pe = 0x80;
  const std::size_t optionalSize = plus ? 240 : 224;
  // The section table follows the optional header: 128 + 24 + 240 = 392 for 64 bits, 376 for 32.
  // Both leave room for the entry below `raw` (1024), where the section's data begins.
  const std::size_t sections = pe + 24 + optionalSize;
  const std::size_t raw = 0x400;
  std::string image(raw + 0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Put(&image, 0x3c, pe, 4);
  image[pe] = 'P';
  image[pe + 1] = 'E';
  Put(&image, pe + 4, machine, 2);
  Put(&image, pe + 6, 1, 2);  // one section
  Put(&image, pe + 20, optionalSize, 2);
  // A 64-bit DLL gets 0x2022 here, a 32-bit one 0x2102.
  Put(&image, pe + 22, 0x0002 | (dll ? 0x2000 : 0) | (plus ? 0x0020 : 0x0100), 2);
  Put(&image, pe + 24, plus ? 0x20b : 0x10b, 2);
  Put(&image, pe + 24 + (plus ? 108 : 92), 16, 4);  // number of data directories
  // .text: 0x200 bytes at 0x400, mapped at 0x1000.
  std::size_t s = sections;
  image.replace(s, 5, ".text");
  Put(&image, s + 8, 0x200, 4);
  Put(&image, s + 12, 0x1000, 4);
  Put(&image, s + 16, 0x200, 4);
  Put(&image, s + 20, raw, 4);
  return image;
}

std::string OtherBitnessPeImage() {
  return sizeof(void*) == 8 ? PeImage(32, kPeMachineI386) : PeImage(64, kPeMachineAmd64);
}

std::string OtherBitnessElfImage() {
  return sizeof(void*) == 8 ? ElfImage(32, kElfMachineI386) : ElfImage(64, kElfMachineX86_64);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  return content.str();
}

}  // namespace testsupport
