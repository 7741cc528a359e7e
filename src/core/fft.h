// Real FFTs of any length, single precision, on FFTW3.
//
// The forward transform of n real samples gives n/2 + 1 bins
// X_k = sum_j x_j e^(-2 pi i jk/n); the inverse takes the n/2 + 1 bins of a
// Hermitian spectrum back to n samples. Neither is normalised: a round trip
// multiplies by n.
//
// Thread safety: every thread has its own FftCache of plans (created on the
// thread's first transform, destroyed with the thread), so transforms run in
// parallel without locks. Plan creation and destruction, which FFTW does not
// allow concurrently, are serialised by fftw_planner_mutex().
#pragma once

#include <complex>
#include <cstddef>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Allocator giving buffers aligned for FFTW's SIMD code paths. Buffers from
// it always take the same (fastest) plan, so results do not depend on where
// the allocator happened to place them.
template <class T>
struct FftAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};

  FftAllocator() = default;
  template <class U>
  FftAllocator(const FftAllocator<U>&) {}

  T* allocate(size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), kAlignment));
  }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const FftAllocator<U>&) const {
    return true;
  }
};

template <class T>
using FftVector = std::vector<T, FftAllocator<T>>;

// Whether rfft and irfft take for `data` the plan they take for the buffers
// of FftAllocator: transforming such data in place of a copy of it in such a
// buffer gives the same bits.
bool fft_aligned(const void* data);

// Held by any code of the process that creates or destroys an FFTW plan.
// Such code must plan with FFTW_ESTIMATE too: wisdom from costlier planning
// would give threads that plan later another algorithm, and so other bits.
std::mutex& fftw_planner_mutex();

// Forward transform of n = input.size() samples into output.size() bins,
// which must be n/2 + 1 (else ShapeMismatch). The input is left unchanged.
Status rfft(std::span<const float> input,
            std::span<std::complex<float>> output);

// rfft into n/2 + 1 freshly allocated bins (ShapeMismatch if input.size()
// gives another bin count).
Result<std::vector<std::complex<float>>> rfft_alloc(
    std::span<const float> input, size_t n);

// Inverse transform of n/2 + 1 bins into n = output.size() samples.
// The spectrum is used as working memory and holds garbage afterwards.
// The imaginary parts of bin 0, and of bin n/2 of an even n, are ignored (a
// Hermitian spectrum has none). Errors: ShapeMismatch for a wrong bin count.
Status irfft(std::span<std::complex<float>> spectrum, std::span<float> output);

}  // namespace kivolt
