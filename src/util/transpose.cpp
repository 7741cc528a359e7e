#include "util/transpose.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
static_assert(sizeof(Complex) == sizeof(uint64_t));

[[gnu::always_inline]] inline Bits4 load4(const Complex* p) {
  return *reinterpret_cast<const UnalignedBits4*>(p);
}

[[gnu::always_inline]] inline void store4(Complex* p, Bits4 v) {
  *reinterpret_cast<UnalignedBits4*>(p) = v;
}

// The 4 x 4 elements from[r][c0 + c] (r, c < 4) into to[c0 + c][r0 + r].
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
  store4(to[c0] + r0, __builtin_shufflevector(ab_even, cd_even, 0, 1, 4, 5));
  store4(to[c0 + 1] + r0, __builtin_shufflevector(ab_odd, cd_odd, 0, 1, 4, 5));
  store4(to[c0 + 2] + r0, __builtin_shufflevector(ab_even, cd_even, 2, 3, 6, 7));
  store4(to[c0 + 3] + r0, __builtin_shufflevector(ab_odd, cd_odd, 2, 3, 6, 7));
}

[[gnu::always_inline]] inline void transpose_cached(size_t rows, size_t cols,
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
          copy_tile(from + r, to, r, c);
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

#ifdef __SSE2__
// Elements per cache line, and of a row of `from` streamed into a row of
// `to` at a time: a run of eight lines and the partial lines at its ends.
constexpr size_t kLine = 64 / sizeof(Complex);
constexpr size_t kRun = 64;

// The n < 2 kLine elements from[0, n) into to[0, n), without a call of
// memmove for a few elements.
[[gnu::always_inline]] inline void copy_few(const Complex* from, size_t n,
                                            Complex* to) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) store4(to + i, load4(from + i));
  if (i + 2 <= n) {
    std::memcpy(to + i, from + i, 2 * sizeof(Complex));
    i += 2;
  }
  if (i < n) std::memcpy(to + i, from + i, sizeof(Complex));
}

// Elements [begin, end) of `staged`, a line-aligned copy of the line-aligned
// `to`: whole lines with streaming stores, the partial lines at the ends,
// which neighbouring runs or other threads also write, with plain ones.
[[gnu::always_inline]] inline void stream_lines(const Complex* staged,
                                                size_t begin, size_t end,
                                                Complex* to) {
  const size_t first_line = (begin + kLine - 1) / kLine * kLine;
  const size_t last_line = end / kLine * kLine;
  if (first_line >= last_line) {
    copy_few(staged + begin, end - begin, to + begin);
    return;
  }
  copy_few(staged + begin, first_line - begin, to + begin);
  for (size_t i = first_line; i < last_line; i += kLine) {
    const auto* line = reinterpret_cast<const __m128i*>(staged + i);
    auto* target = reinterpret_cast<__m128i*>(to + i);
    for (size_t q = 0; q < 4; ++q) {
      _mm_stream_si128(target + q, _mm_load_si128(line + q));
    }
  }
  copy_few(staged + last_line, end - last_line, to + last_line);
}

// Streaming stores write a line without reading it in first only when they
// fill all of it: rows of `to` start anywhere in a line, so each block is
// transposed into a cached copy whose rows begin at the same place in a line
// as the rows of `to`, and the copy's whole lines go out with streaming
// stores.
[[gnu::always_inline]] inline void transpose_streaming(
    size_t rows, size_t cols, const Complex* const* from, Complex* const* to) {
  // Floats, which unlike complex values are not cleared when declared.
  alignas(64) float staged_values[kBlock][2 * (kRun + kLine)];
  Complex* staged[kBlock];
  Complex* staged_rows[kBlock];
  size_t offsets[kBlock];
  const Complex* sources[kRun];
  for (size_t r0 = 0; r0 < rows; r0 += kRun) {
    const size_t run = std::min(kRun, rows - r0);
    for (size_t c0 = 0; c0 < cols; c0 += kBlock) {
      const size_t block = std::min(kBlock, cols - c0);
      for (size_t r = 0; r < run; ++r) sources[r] = from[r0 + r] + c0;
      for (size_t c = 0; c < block; ++c) {
        const auto address = reinterpret_cast<uintptr_t>(to[c0 + c] + r0);
        // A row off the elements' own alignment shares no line boundary
        // with them: its copy starts on a line, and goes out with plain
        // stores.
        offsets[c] = address % sizeof(Complex) == 0
                         ? address % (kLine * sizeof(Complex)) / sizeof(Complex)
                         : 0;
        staged[c] = reinterpret_cast<Complex*>(staged_values[c]);
        staged_rows[c] = staged[c] + offsets[c];
      }
      transpose_cached(run, block, sources, staged_rows);
      for (size_t c = 0; c < block; ++c) {
        Complex* target = to[c0 + c] + r0 - offsets[c];
        if (reinterpret_cast<uintptr_t>(target) % alignof(__m128i) != 0) {
          std::copy_n(staged_rows[c], run, to[c0 + c] + r0);
          continue;
        }
        stream_lines(staged[c], offsets[c], offsets[c] + run, target);
      }
    }
  }
  // Streaming stores are ordered after no other store until a fence.
  _mm_sfence();
}
#endif

}  // namespace

KIVOLT_VECTOR_VERSIONS_256 void transpose(size_t rows, size_t cols,
                                          const Complex* const* from,
                                          Complex* const* to,
                                          TransposeStores stores) {
#ifdef __SSE2__
  if (stores == TransposeStores::kStreaming) {
    transpose_streaming(rows, cols, from, to);
    return;
  }
#endif
  transpose_cached(rows, cols, from, to);
}

}  // namespace kivolt
