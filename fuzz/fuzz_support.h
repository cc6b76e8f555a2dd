// Helpers shared by the fuzz targets: a reader of the fuzzer's bytes and a check that aborts,
// so that a broken promise of the code under test counts as a crash the fuzzer keeps.
#ifndef CARDLINK_FUZZ_FUZZ_SUPPORT_H_
#define CARDLINK_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace fuzzsupport {

// Takes bytes off the front of the input; past its end it gives zeros and empty parts.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return used_ < size_ ? data_[used_++] : 0; }
  std::uint16_t U16() {
    std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::size_t remaining() const { return size_ - used_; }
  // The next `count` bytes (cut to what is left) copied into a heap block of exactly that
  // size, so that AddressSanitizer sees any read beyond it.
  std::unique_ptr<std::uint8_t[]> Take(std::size_t count, std::size_t* taken) {
    if (count > remaining()) count = remaining();
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[count]);
    if (count > 0) std::memcpy(block.get(), data_ + used_, count);
    used_ += count;
    *taken = count;
    return block;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace fuzzsupport

#endif  // CARDLINK_FUZZ_FUZZ_SUPPORT_H_
