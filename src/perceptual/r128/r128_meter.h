// R128Meter: EBU R128 loudness of a multichannel stream that arrives block
// by block, measured by libebur128 on the stream's own channels at its own
// rate: integrated loudness (BS.1770 gating of 400 ms blocks every 100 ms,
// channel energies summed with the BS.1770 weights), loudness range (EBU
// Tech 3342 over the short-term loudness read every 100 ms), true peak (the
// channels oversampled 4x, 2x at 96 kHz and above) and sample peak. Its
// memory grows by a few numbers per second of audio, never with the
// samples.
//
// Thread safety: one instance per thread.
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

struct R128Values {
  // Integrated loudness in LUFS; none when every block lies below the
  // absolute gate (silence, or less than one 400 ms block).
  std::optional<double> integrated_lufs;
  double loudness_range_lu = 0.0;
  double true_peak = 0.0;    // linear, 1 = full scale
  double sample_peak = 0.0;  // linear
};

class R128Meter {
 public:
  // InvalidParameter when libebur128 cannot meter this rate or channel
  // count.
  static Result<R128Meter> create(uint32_t sample_rate, size_t channels);

  // The next whole frames, interleaved over the meter's channels.
  void add(std::span<const float> frames);

  // The values of everything added.
  R128Values finish() const;

 private:
  struct Release {
    void operator()(ebur128_state* state) const;
  };

  R128Meter(ebur128_state* state, uint32_t sample_rate, size_t channels);
  void add_piece(const float* frames, size_t count);

  std::unique_ptr<ebur128_state, Release> state_;
  size_t channels_;
  size_t frames_per_reading_;  // 100 ms
  size_t frames_per_window_;   // 3 s, the short-term window
  size_t frames_added_ = 0;
  size_t since_reading_ = 0;
  std::vector<double> short_term_;  // LUFS every 100 ms once 3 s are in
};

}  // namespace kivolt
