// Leading and trailing silence from the frame RMS curve.
#include "analyze/stage.h"
#include "analyze/summaries.h"

namespace kivolt {

Status silence_stage(StageContext& c) {
  const auto [leading, trailing] = silence_offsets(c.curves.rms, c.sr);
  c.record.leading_silence_sec = leading;
  c.record.trailing_silence_sec = trailing;
  return ok_status();
}

}  // namespace kivolt
