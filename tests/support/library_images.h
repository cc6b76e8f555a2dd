// Test fixtures: the smallest files that a library loader's header checks take for an ELF
// shared object or a PE DLL of a given word size and machine. Their headers are complete and
// consistent (every range they name lies inside the file), but they hold no code: they are for
// the checks that read headers, never to be run.
#ifndef CARDLINK_TESTS_SUPPORT_LIBRARY_IMAGES_H_
#define CARDLINK_TESTS_SUPPORT_LIBRARY_IMAGES_H_

#include <string>

namespace testsupport {

// ELF machines and types, PE machines.
constexpr unsigned kElfMachineI386 = 3;
constexpr unsigned kElfMachineX86_64 = 62;
constexpr unsigned kElfMachineAArch64 = 183;
constexpr unsigned kElfExecutable = 2;
constexpr unsigned kElfSharedObject = 3;
constexpr unsigned kPeMachineI386 = 0x14c;
constexpr unsigned kPeMachineAmd64 = 0x8664;

// An ELF file of `bits` (32 or 64) for `machine`, of `type`, with one loadable segment.
std::string ElfImage(int bits, unsigned machine, unsigned type = kElfSharedObject);
// A PE file of `bits` (PE32 or PE32+) for `machine`, a DLL or a program, with one section.
std::string PeImage(int bits, unsigned machine, bool dll = true);
// The PE image of the other word size than this process's (a 32-bit DLL in a 64-bit program
// and the reverse), and the ELF image likewise.
std::string OtherBitnessPeImage();
std::string OtherBitnessElfImage();
// Reads a whole file (empty if it cannot be read).
std::string ReadFile(const std::string& path);

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_LIBRARY_IMAGES_H_
