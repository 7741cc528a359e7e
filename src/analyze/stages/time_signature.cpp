// The time signature from the metrogram of the onset envelope. A metrogram
// that cannot be computed only leaves the time signature out.
#include <algorithm>

#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "rhythm/metrogram.h"
#include "rhythm/time_signature.h"

namespace kivolt {

Status time_signature_stage(StageContext& c) {
  if (c.curves.frames < 2) return ok_status();
  const size_t window =
      std::min(c.onset_envelope.size(), kMetrogramWindow);
  const Result<Matrix<float>> salience =
      metrogram(std::nullopt, c.onset_envelope, c.sr, kAnalysisHop, window);
  if (!salience.ok()) return ok_status();
  TimeSignature signature = detect_time_signature(salience.value().view());
  c.record.time_signature = std::move(signature.label);
  c.record.time_signature_confidence = signature.confidence;
  return ok_status();
}

}  // namespace kivolt
