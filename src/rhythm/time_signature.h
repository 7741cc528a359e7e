// The time signature a metrogram suggests: the metre with the highest mean
// salience, and how clearly it beats the others.
//
// Thread safety: pure function.
#pragma once

#include <string>

#include "util/matrix.h"

namespace kivolt {

struct TimeSignature {
  std::string label = "4/4";  // beats per bar, then "/4"
  float confidence = 0.0f;    // how clearly the label beats the others, [0, 1]
};

// "4/4" with confidence 0 for an empty metrogram; rows beyond the sixth
// count as 4 beats per bar.
TimeSignature detect_time_signature(MatrixView<float> metrogram);

}  // namespace kivolt
