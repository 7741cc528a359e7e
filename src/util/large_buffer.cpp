#include "util/large_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kivolt {

void advise_huge_pages([[maybe_unused]] void* data,
                       [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Smaller buffers could not hold a whole huge page.
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes < 2 * kHugePage) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t last = (begin + bytes) / page * page;
  // Only a hint: a failure leaves the ordinary pages.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void fault_in(void* data, size_t bytes) {
  constexpr size_t kPage = 4096;
  // Volatile: the stores are there for their faults alone.
  auto* bytes_of = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < bytes; i += kPage) bytes_of[i] = 0;
}

}  // namespace kivolt
