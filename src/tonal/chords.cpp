/*
 * Builds the 24 major and minor triad templates at compile time and labels pitch-class vectors by
 * their cosine similarity with them. chords_from_beats and chords_from_frames cut the columns of a
 * pitch-class matrix into segments, average the first 12 rows over each segment, and pass the mean
 * through match_chord and format_chord. chord_boundaries supplies the beat segments for both
 * chords_from_beats and chord_events_from_labels, so labels and events line up only when both
 * calls get the same beats and frame count. chord_descriptors summarises a label sequence by
 * counts and changes.
 */
#include "tonal/chords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "tonal/pitch_class_names.h"

namespace kivolt {
namespace {

constexpr size_t kQualities = 2;
constexpr size_t kTemplates = kPitchClasses * kQualities;

struct ChordTemplate {
  std::string_view quality;
  size_t root;
  std::array<float, kPitchClasses> tones;
};

// Triads by their intervals above the root, in the order a template is tried
// at each root.
struct Triad {
  std::string_view quality;
  size_t third;
  size_t fifth;
};
constexpr Triad kTriads[kQualities] = {{"maj", 4, 7}, {"min", 3, 7}};

constexpr std::array<ChordTemplate, kTemplates> make_templates() {
  std::array<ChordTemplate, kTemplates> templates{};
  for (size_t root = 0; root < kPitchClasses; ++root) {
    for (size_t q = 0; q < kQualities; ++q) {
      // Index root * 2 + q keeps both qualities of a root adjacent, so the templates run C maj, C
      // min, C# maj and so on; match_chord's tie rule depends on this order.
      ChordTemplate& t = templates[root * kQualities + q];
      t.quality = kTriads[q].quality;
      t.root = root;
      // All other tones stay 0 from the value-initialised array. The third (3 or 4) and the fifth
      // (7) never wrap onto the root, so each template holds exactly three ones, which
      // kTemplateNorm assumes.
      t.tones[root] = 1.0f;
      t.tones[(root + kTriads[q].third) % kPitchClasses] = 1.0f;
      t.tones[(root + kTriads[q].fifth) % kPitchClasses] = 1.0f;
    }
  }
  return templates;
}
constexpr std::array<ChordTemplate, kTemplates> kChordTemplates =
    make_templates();

// |template| of a triad of ones.
const float kTemplateNorm = std::sqrt(3.0f);
// Below this norm a vector has no direction to match.
constexpr float kSilentNorm = 1e-10f;
// The label of a segment that holds no frames.
constexpr std::string_view kNoChord = "N";
// Chord events are timed at the analysis hop.
constexpr float kEventHop = 512.0f;

Status check_rows(MatrixView<float> pitch_classes) {
  // More than 12 rows are accepted; only rows 0 to 11 are ever read.
  if (pitch_classes.rows >= kPitchClasses) return ok_status();
  return KivoltError::shape_mismatch(
      std::to_string(kPitchClasses) + " rows",
      std::to_string(pitch_classes.rows) + " rows");
}

// The chord label of the mean of frames [begin, end) of the first 12 rows.
std::string label_of_frames(MatrixView<float> pitch_classes, size_t begin,
                            size_t end) {
  std::array<float, kPitchClasses> mean{};
  // Callers never pass an empty range: chords_from_beats checks a < b, and blocks in
  // chords_from_frames hold at least one frame. So count is never 0.
  const float count = static_cast<float>(end - begin);
  for (size_t pc = 0; pc < kPitchClasses; ++pc) {
    const std::span<const float> row = pitch_classes.row(pc);
    float sum = 0.0f;
    for (size_t t = begin; t < end; ++t) sum += row[t];
    mean[pc] = sum / count;
  }
  const ChordMatch match = match_chord(mean);
  return format_chord(match.root, match.quality);
}

float frame_time(uint64_t frame, float sr) {
  // For example, frame 86 at sr 44100 is 86 * 512 / 44100 ≈ 0.998 s.
  return static_cast<float>(frame) * kEventHop / sr;
}

}  // namespace

ChordMatch match_chord(std::span<const float, kPitchClasses> v) {
  float energy = 0.0f;
  for (const float x : v) energy += x * x;
  const float norm = std::sqrt(energy);
  // Returns early instead of dividing by a norm near zero.
  if (norm < kSilentNorm) return {kTriads[0].quality, 0, 0.0f};
  // Starts at -1, the lowest possible cosine, and replaces only on a strictly greater score, so
  // the earliest template wins ties.
  ChordMatch best{kTriads[0].quality, 0, -1.0f};
  for (const ChordTemplate& t : kChordTemplates) {
    float dot = 0.0f;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) dot += v[pc] * t.tones[pc];
    const float score = dot / (kTemplateNorm * norm);
    if (score > best.score) best = {t.quality, t.root, score};
  }
  return best;
}

std::string format_chord(size_t root, std::string_view quality) {
  // The modulo wraps out-of-range roots: root 13 is named C#.
  std::string label(kSharpPitchClassNames[root % kPitchClasses]);
  // Only the exact quality "min" adds the suffix; "maj" or any other quality gives the bare root
  // name.
  if (quality == "min") label += 'm';
  return label;
}

std::vector<uint64_t> chord_boundaries(std::span<const uint64_t> beats,
                                       uint64_t n_frames) {
  std::vector<uint64_t> boundaries;
  boundaries.reserve(beats.size() + 2);
  // For example, beats {4, 10} with n_frames 16 give {0, 4, 10, 16}. Beats past n_frames are kept
  // unchanged: {20} with 16 gives {0, 20}.
  if (beats.empty() || beats.front() != 0) boundaries.push_back(0);
  boundaries.insert(boundaries.end(), beats.begin(), beats.end());
  if (beats.empty() || beats.back() < n_frames) boundaries.push_back(n_frames);
  return boundaries;
}

Result<std::vector<std::string>> chords_from_beats(
    MatrixView<float> pitch_classes, std::span<const uint64_t> beats) {
  if (Status rows = check_rows(pitch_classes); !rows.ok()) {
    return std::move(rows).failure();
  }
  std::vector<std::string> labels;
  const uint64_t frames = pitch_classes.cols;
  if (beats.empty() || frames == 0) return labels;
  const std::vector<uint64_t> boundaries = chord_boundaries(beats, frames);
  labels.reserve(boundaries.size() - 1);
  for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
    // Clamping turns beats past the last frame into empty segments labelled N. With 16 frames,
    // boundaries {0, 20, 25} give [0, 16) and then the empty [16, 16). Unsorted beats also give a
    // >= b.
    const uint64_t a = std::min(boundaries[i], frames);
    const uint64_t b = std::min(boundaries[i + 1], frames);
    labels.push_back(a < b ? label_of_frames(pitch_classes, a, b)
                           : std::string(kNoChord));
  }
  return labels;
}

Result<std::vector<std::string>> chords_from_frames(
    MatrixView<float> pitch_classes, uint64_t segment_frames) {
  if (Status rows = check_rows(pitch_classes); !rows.ok()) {
    return std::move(rows).failure();
  }
  const uint64_t frames = pitch_classes.cols;
  // Blocks are cut in order, with a shorter last block: 10 frames with block 4 give [0, 4), [4,
  // 8), [8, 10).
  const uint64_t block = std::max<uint64_t>(1, segment_frames);
  std::vector<std::string> labels;
  labels.reserve(frames / block + 1);
  for (uint64_t begin = 0, end = 0; begin < frames; begin = end) {
    end = begin + std::min(block, frames - begin);
    labels.push_back(label_of_frames(pitch_classes, begin, end));
  }
  return labels;
}

ChordDescriptors chord_descriptors(std::span<const std::string> labels,
                                   float duration_sec) {
  if (labels.empty()) return {std::string(kNoChord), 0, 0.0f};
  // Ordered by label, so the first of the most frequent is the byte-wise
  // smallest.
  std::map<std::string_view, uint64_t> counts;
  for (const std::string& label : labels) ++counts[label];
  // For example, labels {G, C, G, C} count C:2 and G:2, and the strict > keeps C.
  auto predominant = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it->second > predominant->second) predominant = it;
  }
  uint64_t changes = 0;
  // Counts adjacent differences: {C, C, G, C} has 2 changes, and over 4 s that is a rate of 0.5.
  for (size_t i = 1; i < labels.size(); ++i) {
    if (labels[i] != labels[i - 1]) ++changes;
  }
  const float rate =
      duration_sec > 0.0f ? static_cast<float>(changes) / duration_sec : 0.0f;
  // n_unique counts every distinct label, including N.
  return {std::string(predominant->first), counts.size(), rate};
}

std::vector<ChordEvent> chord_events_from_labels(
    std::span<const std::string> labels, std::span<const uint64_t> beats,
    uint64_t n_frames, float sr, float duration_sec) {
  std::vector<ChordEvent> events;
  if (labels.empty() || beats.empty()) return events;
  const std::vector<uint64_t> boundaries = chord_boundaries(beats, n_frames);
  // Labels made from other beats than these may outnumber the segments; the
  // segments bound the events.
  const size_t segments = std::min(labels.size(), boundaries.size() - 1);
  // Beats {0} with n_frames 0 give the single boundary 0, so there is no segment.
  if (segments == 0) return events;
  // boundaries[0] is always 0, so the first event starts at 0.
  events.push_back({labels[0], 0.0f, frame_time(boundaries[1], sr)});
  for (size_t i = 1; i < segments; ++i) {
    const float end = frame_time(boundaries[i + 1], sr);
    // A repeated label extends the current event instead of starting a new one.
    if (labels[i] == events.back().label) {
      events.back().end_sec = end;
    } else {
      events.push_back({labels[i], frame_time(boundaries[i], sr), end});
    }
  }
  // The last end is overwritten even when labels run out before the boundaries do.
  events.back().end_sec = duration_sec;
  return events;
}

}  // namespace kivolt
