/*
 * Refuses sizes and work estimates derived from a caller's arguments before anything is allocated
 * or run. checked_count multiplies the counts while keeping the element count and the byte total
 * apart. It refuses an overflow of either, or a byte total above addressable_bytes. check_work and
 * check_iteration_work compare an operation estimate with kMaxCallWork. Each refusal is an
 * InvalidParameter that names the argument.
 */
#include "util/size_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace kivolt {

uint64_t addressable_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // When sysconf fails or reports zero, physical memory is treated as unlimited, so only the
  // address-space limit can bound the size.
  uint64_t limit = pages > 0 && page_size > 0
                       ? static_cast<uint64_t>(pages) *
                             static_cast<uint64_t>(page_size)
                       : UINT64_MAX;
  struct rlimit address_space;
  // An unlimited RLIMIT_AS leaves the physical-memory figure unchanged.
  if (getrlimit(RLIMIT_AS, &address_space) == 0 &&
      address_space.rlim_cur != RLIM_INFINITY) {
    limit = std::min<uint64_t>(limit, address_space.rlim_cur);
  }
  return limit;
}

Result<size_t> checked_count(const char* param,
                             std::initializer_list<size_t> counts,
                             size_t element_bytes) {
  size_t count = 1;
  // The byte product starts at element_bytes, so it can overflow on its own. Example: counts
  // {1000, 512} of 4-byte floats give count 512000 and bytes 2048000.
  size_t bytes = element_bytes;
  for (size_t c : counts) {
    if (__builtin_mul_overflow(count, c, &count) ||
        __builtin_mul_overflow(bytes, c, &bytes)) {
      return KivoltError::invalid_parameter(param, "the size overflows");
    }
  }
  if (bytes > addressable_bytes()) {
    return KivoltError::invalid_parameter(
        param, "needs " + std::to_string(bytes) +
                   " bytes, more than this process can address");
  }
  return count;
}

Status check_work(const char* param, double operations) {
  // Written as a negation so that a NaN estimate is refused too.
  if (!(operations <= kMaxCallWork)) {
    return KivoltError::invalid_parameter(
        param, "asks for about " + std::to_string(static_cast<uint64_t>(
                                        std::min(operations, 0x1p63))) +
                   " operations, more than " +
                   std::to_string(static_cast<uint64_t>(kMaxCallWork)));
  }
  return ok_status();
}

Status check_iteration_work(const char* param, uint64_t iterations,
                            double work_per_round) {
  // The product is taken in double, so a huge iteration count cannot wrap around as an integer
  // product would.
  if (static_cast<double>(iterations) * work_per_round > kMaxCallWork) {
    return KivoltError::invalid_parameter(
        param, "too many iterations for an input of this size");
  }
  return ok_status();
}

}  // namespace kivolt
