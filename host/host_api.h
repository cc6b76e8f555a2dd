// Export macro of the host library (cardhost). On Windows the host's classes and functions are
// exported from its DLL and imported by the plug-in and the tool; elsewhere they are visible.
//
// And the arithmetic of the layout checks that the headers make: these declarations are the
// binary interface between a host and a module built against them (docs/embedding.md).
#ifndef CARDLINK_HOST_HOST_API_H_
#define CARDLINK_HOST_HOST_API_H_

#include <cstddef>

#if defined(_WIN32)
#if defined(CARDHOST_BUILDING)
#define HOST_API __declspec(dllexport)
#else
#define HOST_API __declspec(dllimport)
#endif
#else
#define HOST_API __attribute__((visibility("default")))
#endif

namespace host_layout {

// The offset of the member that follows one at `offset` of `size` bytes, when the next one is
// aligned to `align`: where it lies with nothing between them.
constexpr std::size_t Next(std::size_t offset, std::size_t size, std::size_t align) {
  return (offset + size + align - 1) / align * align;
}

}  // namespace host_layout

// offsetof on the classes with virtual operations is what the checks need, and GCC and Clang
// give it for classes without virtual bases; they warn that the language leaves it to them.
#if defined(__GNUC__)
#define HOST_LAYOUT_CHECKS_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define HOST_LAYOUT_CHECKS_END _Pragma("GCC diagnostic pop")
#else
#define HOST_LAYOUT_CHECKS_BEGIN
#define HOST_LAYOUT_CHECKS_END
#endif

// The ABI of the Debian packages, for which the headers state their layout in figures:
// x86-64 Linux, GCC's C++ ABI with libstdc++ (and the ACE of the distribution).
#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBCXX__)
#define HOST_LAYOUT_LINUX_X86_64 1
#else
#define HOST_LAYOUT_LINUX_X86_64 0
#endif

#endif  // CARDLINK_HOST_HOST_API_H_
