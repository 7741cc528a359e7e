// Which frames of a signal are silent: a frame whose RMS lies more than
// top_db decibels below the loudest frame of the same signal. The threshold
// that trim and split share.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt::effects {

struct FrameLoudness {
  // One flag per RMS frame (centred frames every hop_length samples): 1 when
  // its RMS reaches the threshold.
  std::vector<uint8_t> loud;
  // No frame at all, or no frame with an RMS above 0 (NaN aside): the whole
  // signal is silent whatever top_db says.
  bool all_silent = true;
};

// The frames of y that reach max RMS · 10^(−top_db / 20). Errors: those of
// rms (InvalidParameter "hop_length" for 0).
Result<FrameLoudness> nonsilent_frames(std::span<const float> y,
                                       size_t frame_length, size_t hop_length,
                                       float top_db);

}  // namespace kivolt::effects
