// Checks on buffer sizes that come from a caller's arguments.
//
// A size taken from an argument (an FFT length, a frame count, a signal
// length) is checked before anything is allocated from it: a product that
// overflows, or a buffer larger than this process can address, is refused as
// InvalidParameter naming the argument. Without the check a wrapped product
// allocates a short buffer that is then written past, and an absurd one ends
// in an allocation failure far from the argument that caused it.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "error/kivolt_error.h"

namespace kivolt {

// Bytes one buffer may take: the machine's physical memory, or the process's
// address-space limit when that is lower.
uint64_t addressable_bytes();

// The product of `counts` when that many elements of `element_bytes` each
// fit in addressable memory; otherwise InvalidParameter `param`.
Result<size_t> checked_count(const char* param,
                             std::initializer_list<size_t> counts,
                             size_t element_bytes);

// Refuses `iterations` rounds of about `work_per_round` sample operations
// each when the whole would take hours (beyond 2^40 operations), so that an
// absurd iteration count fails at once instead of never returning.
// InvalidParameter `param` otherwise.
Status check_iteration_work(const char* param, uint64_t iterations,
                            double work_per_round);

}  // namespace kivolt
