/*
 * Finds the first and last loud flags from nonsilent_frames and scales their frame indices by
 * hop_length into a sample interval, capping the end at len(y).
 */
#include "effects/trim.h"

#include <algorithm>

#include "effects/nonsilent_frames.h"

namespace kivolt::effects {

Result<Interval> trim(std::span<const float> y, size_t frame_length,
                      size_t hop_length, float top_db) {
  KV_ASSIGN_OR_RETURN(const FrameLoudness frames,
                      nonsilent_frames(y, frame_length, hop_length, top_db));
  if (frames.all_silent) return Interval{0, 0};
  const std::vector<uint8_t>& loud = frames.loud;
  const auto first = std::find(loud.begin(), loud.end(), uint8_t{1});
  if (first == loud.end()) return Interval{0, std::min(y.size(), hop_length)};
  const auto last = std::find(loud.rbegin(), loud.rend(), uint8_t{1});
  const size_t first_frame = static_cast<size_t>(first - loud.begin());
  // The distance from rend to the found reverse iterator is the last loud index plus one. Flags 0,
  // 1, 1, 0 give 3, so with hop 512 the interval is [512, 1536).
  const size_t end_frame = static_cast<size_t>(loud.rend() - last);  // m + 1
  return Interval{first_frame * hop_length,
                  std::min(y.size(), end_frame * hop_length)};
}

}  // namespace kivolt::effects
