// The bar grid: where the first beat lies, which beats are downbeats (bars
// as long as the time signature found them, else as its label says, else 4
// beats) and how steady the beat spacing is.
#include <string_view>

#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "rhythm/beat_grid.h"
#include "util/utf8.h"

namespace kivolt {
namespace {

constexpr size_t kDefaultBeatsPerBar = 4;

// The numerator of a label such as "3/4" (white space and a leading "+"
// allowed around it); the default unless it is a number of at least 2.
size_t beats_per_bar(const std::optional<std::string>& label) {
  if (!label) return kDefaultBeatsPerBar;
  std::string_view numerator = std::string_view(*label).substr(0, label->find('/'));
  numerator = trim_white_space(numerator);
  if (numerator.starts_with('+')) numerator.remove_prefix(1);
  if (numerator.empty()) return kDefaultBeatsPerBar;
  size_t value = 0;
  for (char ch : numerator) {
    if (ch < '0' || ch > '9') return kDefaultBeatsPerBar;
    // Saturates: any bar longer than the track has only one downbeat phase.
    value = value > SIZE_MAX / 10 ? SIZE_MAX : value * 10 + static_cast<size_t>(ch - '0');
  }
  return value >= 2 ? value : kDefaultBeatsPerBar;
}

}  // namespace

Status beat_grid_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  r.grid_offset_sec =
      r.beats.empty() ? 0.0f
                      : static_cast<float>(r.beats.front()) *
                            static_cast<float>(kAnalysisHop) /
                            static_cast<float>(c.sr);
  r.downbeats =
      detect_downbeats(r.beats, beat_evidence(c),
                       c.bar_beats.value_or(beats_per_bar(r.time_signature)));
  r.grid_stability = grid_stability(r.beats);
  return ok_status();
}

}  // namespace kivolt
