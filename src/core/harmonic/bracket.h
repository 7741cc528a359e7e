// The two rows of a frequency grid that surround a target frequency, and the
// target's position between them, as the harmonic read-outs interpolate.
//
// Thread safety: a FrequencyGrid borrows its frequencies and only reads
// them; concurrent use is safe.
#pragma once

#include <cstddef>
#include <span>

namespace kivolt {

struct Bracket {
  size_t lo = 0;  // the last row whose frequency is <= the target, else 0
  size_t hi = 0;  // min(lo + 1, the last row)
  // Whether freqs[hi] > freqs[lo]: false at the top row and on a flat
  // stretch of the grid, where nothing is interpolated.
  bool rising = false;
  float p = 0.0f;  // the target's place from lo (0) to hi (1); 0 unless rising
};

// The frequency of each row of a spectrogram-like array, in Hz, normally
// increasing. Must outlive nothing but its own use of `freqs`.
class FrequencyGrid {
 public:
  // `freqs` must not be empty.
  explicit FrequencyGrid(std::span<const float> freqs);

  // Brackets x. The answer is that of a scan of every row in order, so an
  // unsorted grid gives a defined (if meaningless) answer; a sorted one is
  // searched by bisection.
  Bracket bracket(float x) const;

 private:
  size_t last_at_or_below(float x) const;

  std::span<const float> freqs_;
  bool sorted_;  // non-decreasing, without NaN
};

}  // namespace kivolt
