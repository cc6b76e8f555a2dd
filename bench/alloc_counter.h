// Counts the heap allocations of the whole process.
//
// The benchmark executable replaces the global operator new (every form) with one that counts
// and then takes the memory from malloc, and interposes malloc, calloc and realloc with
// counting forms that forward to the C library's own allocator. C++ allocations are counted
// twice that way (once as new, once as malloc), so the two counts are kept apart.
#ifndef CARDLINK_BENCH_ALLOC_COUNTER_H_
#define CARDLINK_BENCH_ALLOC_COUNTER_H_

#include <cstdint>

namespace bench {

struct AllocationCounts {
  std::uint64_t news = 0;     // calls of a global operator new
  std::uint64_t mallocs = 0;  // calls of malloc, calloc and realloc

  AllocationCounts operator-(const AllocationCounts& earlier) const {
    return {news - earlier.news, mallocs - earlier.mallocs};
  }
};

AllocationCounts CurrentAllocations();

}  // namespace bench

#endif  // CARDLINK_BENCH_ALLOC_COUNTER_H_
