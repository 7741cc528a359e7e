// A scope in which this thread's float arithmetic treats subnormal inputs as
// zero and flushes subnormal results to zero.
//
// Spectra hold values far below float's normal range (quiet bins of quiet
// frames, products of those with small filter weights), and on x86 every
// operation that takes or yields a subnormal value costs a microcode assist
// of a hundred cycles or more; a frame of such values runs ten times slower.
// A value that would be subnormal is below 1.2e-38 in magnitude: flushed,
// it changes a sum by less than that.
//
// Thread safety: changes only the calling thread's floating-point control
// state, and restores it when the scope ends.
#pragma once

#include <xmmintrin.h>

namespace kivolt {

class SubnormalsFlushed {
 public:
  SubnormalsFlushed() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
  }
  ~SubnormalsFlushed() { _mm_setcsr(saved_); }
  SubnormalsFlushed(const SubnormalsFlushed&) = delete;
  SubnormalsFlushed& operator=(const SubnormalsFlushed&) = delete;

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
};

}  // namespace kivolt
