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

// Most sample operations one call may ask for: some hours of work on one
// core. A call whose arguments ask for more is refused before it starts.
inline constexpr double kMaxCallWork = 0x1p40;

// InvalidParameter `param` when `operations` (an estimate of a call's sample
// operations, from its arguments) exceed kMaxCallWork.
Status check_work(const char* param, double operations);

// Refuses `iterations` rounds of about `work_per_round` sample operations
// each when the whole would take hours (beyond kMaxCallWork), so that an
// absurd iteration count fails at once instead of never returning.
// InvalidParameter `param` otherwise.
Status check_iteration_work(const char* param, uint64_t iterations,
                            double work_per_round);

}  // namespace kivolt
