// The bar evidence of a record's beats, measured once for the stages that
// read bars (the time signature and the beat grid).
#include <vector>

#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "core/convert.h"

namespace kivolt {
namespace {

// Centres of the analysis' mel bands: the inner points of its band edges.
std::vector<float> mel_band_centres(uint32_t sr) {
  const Result<std::vector<float>> edges = mel_frequencies(
      kAnalysisMels + 2, 0.0f, static_cast<float>(sr) / 2.0f, false);
  if (!edges.ok()) return {};
  return {edges.value().begin() + 1, edges.value().end() - 1};
}

}  // namespace

const BeatEvidence& beat_evidence(StageContext& c) {
  if (!c.beat_evidence) {
    c.beat_evidence = kivolt::beat_evidence(
        c.mel_db.view(), mel_band_centres(c.sr), c.record.beats,
        kEnvelopePad - 1);
  }
  return *c.beat_evidence;
}

}  // namespace kivolt
