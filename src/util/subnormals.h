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
// state, and restores it when the scope ends. On x86 (the SSE control
// register's flush-to-zero and denormals-are-zero bits) and AArch64 (the
// FPCR's flush-to-zero bit); elsewhere the scope changes nothing.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace kivolt {

class SubnormalsFlushed {
 public:
  SubnormalsFlushed() : saved_(read_control()) {
    write_control(saved_ | kFlushBits);
  }
  ~SubnormalsFlushed() { write_control(saved_); }
  SubnormalsFlushed(const SubnormalsFlushed&) = delete;
  SubnormalsFlushed& operator=(const SubnormalsFlushed&) = delete;

 private:
#if defined(__x86_64__) || defined(__i386__)
  // MXCSR: flush to zero, denormals are zero.
  static constexpr uint64_t kFlushBits = 0x8000 | 0x0040;
  static uint64_t read_control() { return _mm_getcsr(); }
  static void write_control(uint64_t v) { _mm_setcsr(static_cast<unsigned>(v)); }
#elif defined(__aarch64__)
  // FPCR.FZ flushes subnormal inputs and results alike.
  static constexpr uint64_t kFlushBits = uint64_t{1} << 24;
  static uint64_t read_control() {
    uint64_t v;
    asm volatile("mrs %0, fpcr" : "=r"(v));
    return v;
  }
  static void write_control(uint64_t v) { asm volatile("msr fpcr, %0" : : "r"(v)); }
#else
  static constexpr uint64_t kFlushBits = 0;
  static uint64_t read_control() { return 0; }
  static void write_control(uint64_t) {}
#endif
  uint64_t saved_;
};

}  // namespace kivolt
