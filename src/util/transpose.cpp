#include "util/transpose.h"

#include <cstdint>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "util/vector_versions.h"

namespace kivolt {
namespace {

using Complex = std::complex<float>;

// Elements on each side of a block: 16 KB in and out, and 64 rows' pages.
constexpr size_t kBlock = 32;

// Four elements' bits (GCC and clang vector extensions), one register of
// 256 bits where the processor has them; loaded and stored in place, at any
// element's alignment.
typedef uint64_t Bits4 __attribute__((vector_size(32)));
typedef uint64_t UnalignedBits4
    __attribute__((vector_size(32), aligned(alignof(Complex)), may_alias));
typedef uint64_t Bits2 __attribute__((vector_size(16)));
static_assert(sizeof(Complex) == sizeof(uint64_t));

[[gnu::always_inline]] inline Bits4 load4(const Complex* p) {
  return *reinterpret_cast<const UnalignedBits4*>(p);
}

template <TransposeStores kStores>
[[gnu::always_inline]] inline void store4(Complex* p, Bits4 v) {
#ifdef __SSE2__
  // Streaming stores of 16 bytes, which need that alignment; the elements'
  // own is 8 bytes at least in a row that starts at an odd element.
  if (kStores == TransposeStores::kStreaming &&
      reinterpret_cast<uintptr_t>(p) % 16 == 0) {
    const Bits2 low = {v[0], v[1]};
    const Bits2 high = {v[2], v[3]};
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), __m128i(low));
    _mm_stream_si128(reinterpret_cast<__m128i*>(p) + 1, __m128i(high));
    return;
  }
#endif
  *reinterpret_cast<UnalignedBits4*>(p) = v;
}

// The 4 x 4 elements from[r][c0 + c] (r, c < 4) into to[c0 + c][r0 + r].
template <TransposeStores kStores>
[[gnu::always_inline]] inline void copy_tile(const Complex* const* from,
                                             Complex* const* to, size_t r0,
                                             size_t c0) {
  const Bits4 a = load4(from[0] + c0);
  const Bits4 b = load4(from[1] + c0);
  const Bits4 c = load4(from[2] + c0);
  const Bits4 d = load4(from[3] + c0);
  // Elements 0 and 2, then 1 and 3, of two rows each.
  const Bits4 ab_even = __builtin_shufflevector(a, b, 0, 4, 2, 6);
  const Bits4 ab_odd = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const Bits4 cd_even = __builtin_shufflevector(c, d, 0, 4, 2, 6);
  const Bits4 cd_odd = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  store4<kStores>(to[c0] + r0, __builtin_shufflevector(ab_even, cd_even, 0, 1, 4, 5));
  store4<kStores>(to[c0 + 1] + r0, __builtin_shufflevector(ab_odd, cd_odd, 0, 1, 4, 5));
  store4<kStores>(to[c0 + 2] + r0, __builtin_shufflevector(ab_even, cd_even, 2, 3, 6, 7));
  store4<kStores>(to[c0 + 3] + r0, __builtin_shufflevector(ab_odd, cd_odd, 2, 3, 6, 7));
}

template <TransposeStores kStores>
[[gnu::always_inline]] inline void transpose_with(size_t rows, size_t cols,
                                                  const Complex* const* from,
                                                  Complex* const* to) {
  for (size_t r0 = 0; r0 < rows; r0 += kBlock) {
    const size_t r1 = r0 + kBlock < rows ? r0 + kBlock : rows;
    // The whole rows of four within the block, then the rest one by one.
    const size_t r4 = r0 + (r1 - r0) / 4 * 4;
    for (size_t c0 = 0; c0 < cols; c0 += kBlock) {
      const size_t c1 = c0 + kBlock < cols ? c0 + kBlock : cols;
      // Four rows of `to` at a time are written from start to end, so that
      // their stores fill one line after the other.
      size_t c = c0;
      for (; c + 4 <= c1; c += 4) {
        for (size_t r = r0; r < r4; r += 4) {
          copy_tile<kStores>(from + r, to, r, c);
        }
      }
      for (; c < c1; ++c) {
        for (size_t r = r0; r < r4; ++r) to[c][r] = from[r][c];
      }
      for (size_t r = r4; r < r1; ++r) {
        for (size_t cc = c0; cc < c1; ++cc) to[cc][r] = from[r][cc];
      }
    }
  }
}

}  // namespace

KIVOLT_VECTOR_VERSIONS_256 void transpose(size_t rows, size_t cols,
                                          const Complex* const* from,
                                          Complex* const* to,
                                          TransposeStores stores) {
  if (stores == TransposeStores::kCached) {
    transpose_with<TransposeStores::kCached>(rows, cols, from, to);
    return;
  }
  transpose_with<TransposeStores::kStreaming>(rows, cols, from, to);
#ifdef __SSE2__
  // Streaming stores are ordered after no other store until a fence.
  _mm_sfence();
#endif
}

}  // namespace kivolt
