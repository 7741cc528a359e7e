#include "core/overlap_add.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "util/vector_versions.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Smallest normal float32: positions whose summed squared window is below
// it are left unnormalised.
constexpr float kSmallestNormal = std::numeric_limits<float>::min();

// Frames whose spectra are made together: a run of this many elements of
// one row of a spectrogram shares its cache lines, where reading one column
// alone touches a new line for every bin.
constexpr size_t kGatherFrames = 128;

// Frames of a segment, a multiple of kGatherFrames; each segment but the
// first keeps the samples of its first frames that the one before reaches.
constexpr size_t kSegmentFrames = 4 * kGatherFrames;

// The heads of the segments that run on the pool together take up at most
// this many bytes (but for one segment's), so that a wave is long enough
// for the threads to finish it together where the heads are small.
constexpr size_t kWaveHeadBytes = size_t{16} << 20;

// Below this many frames one segment does all.
constexpr size_t kParallelMinFrames = 32;

// Positions normalised at a time, their window sums in the cache.
constexpr size_t kNormalizeRun = 4096;

// out[j] += samples[j] times window[j] times scale, for every j < n.
KIVOLT_VECTOR_VERSIONS void add_scaled_frame(const float* samples,
                                             const float* window, float scale,
                                             size_t n, float* out) {
  for (size_t j = 0; j < n; ++j) out[j] += samples[j] * window[j] * scale;
}

// samples[j] times window[j] times scale for every j < n, into row.
KIVOLT_VECTOR_VERSIONS void scale_frame(const float* samples,
                                        const float* window, float scale,
                                        size_t n, float* row) {
  for (size_t j = 0; j < n; ++j) row[j] = samples[j] * window[j] * scale;
}

// out[j] += row[j] for every j < n.
KIVOLT_VECTOR_VERSIONS void add_frame(const float* row, size_t n,
                                      float* out) {
  for (size_t j = 0; j < n; ++j) out[j] += row[j];
}

// out[i] /= w_sum[i] wherever w_sum[i] is a normal number.
KIVOLT_VECTOR_VERSIONS void normalize_overlap(const float* w_sum, size_t n,
                                              float* out) {
  for (size_t i = 0; i < n; ++i) {
    if (w_sum[i] > kSmallestNormal) out[i] /= w_sum[i];
  }
}

// The squared window overlap-added over n_frames frames every hop samples,
// at any position. Where every frame that can cover a position exists (from
// n - 1 up to n_frames hop), the terms of its sum depend only on the
// position modulo hop and come in the same order, so one period is summed
// and repeated.
class WindowSums {
 public:
  // Sums of n_frames frames every hop samples, up to position total.
  WindowSums(std::span<const float> window, size_t hop, size_t n_frames,
             size_t total)
      : hop_(hop), n_frames_(n_frames), squared_(window.size()) {
    for (size_t j = 0; j < window.size(); ++j) {
      squared_[j] = window[j] * window[j];
    }
    // The period repeats from periodic_begin + hop up to the last frame's
    // hop (beyond total when that overflows); only then is hop less than
    // total, so that the period fits in memory.
    const size_t periodic_begin = squared_.size() - 1;
    size_t last_hop = 0;
    if (__builtin_mul_overflow(n_frames, hop, &last_hop)) last_hop = total;
    const size_t periodic_end = std::min(total, last_hop);
    if (hop == 0 || periodic_end <= periodic_begin ||
        hop >= periodic_end - periodic_begin) {
      return;
    }
    periodic_begin_ = periodic_begin;
    repeated_ = periodic_begin + hop;
    periodic_end_ = periodic_end;
    period_.resize(hop);
    for (size_t i = 0; i < hop; ++i) period_[i] = sum_at(periodic_begin + i);
  }

  // The sums at positions [begin, begin + n) into sums.
  void fill(size_t begin, size_t n, float* sums) const {
    size_t i = begin;
    const size_t end = begin + n;
    for (; i < std::min(end, repeated_); ++i) sums[i - begin] = sum_at(i);
    if (i < periodic_end_) {
      size_t phase = (i - periodic_begin_) % hop_;
      for (; i < std::min(end, periodic_end_); ++i) {
        sums[i - begin] = period_[phase];
        phase = phase + 1 == hop_ ? 0 : phase + 1;
      }
    }
    for (; i < end; ++i) sums[i - begin] = sum_at(i);
  }

 private:
  // Sum over the frames t covering position i, in increasing t, of
  // squared[i - t hop].
  float sum_at(size_t i) const {
    const size_t n = squared_.size();
    float sum = 0.0f;
    if (hop_ == 0) {
      if (i >= n) return sum;
      for (size_t t = 0; t < n_frames_; ++t) sum += squared_[i];
      return sum;
    }
    const size_t t_hi = std::min(i / hop_, n_frames_ - 1);
    const size_t t_lo = i >= n ? (i - n) / hop_ + 1 : 0;
    for (size_t t = t_lo; t <= t_hi; ++t) sum += squared_[i - t * hop_];
    return sum;
  }

  size_t hop_;
  size_t n_frames_;
  std::vector<float> squared_;
  // Positions [repeated_, periodic_end_) take the sums at periodic_begin_
  // ... repeated_ - 1 again; none without a period.
  size_t periodic_begin_ = 0;
  size_t repeated_ = std::numeric_limits<size_t>::max();
  size_t periodic_end_ = 0;
  std::vector<float> period_;
};

// Divides positions [begin, end) of an overlap-add whose positions from
// start on out holds by their window sums.
void normalize_range(const WindowSums& sums, size_t begin, size_t end,
                     size_t start, std::span<float> out,
                     std::vector<float>& scratch) {
  begin = std::max(begin, start);
  end = std::min(end, start + out.size());
  for (size_t i = begin; i < end; i += kNormalizeRun) {
    const size_t n = std::min(kNormalizeRun, end - i);
    sums.fill(i, n, scratch.data());
    normalize_overlap(scratch.data(), n, out.data() + (i - start));
  }
}

// What the segments share: the frames, where they fall and which of the
// overlap-added positions out holds.
struct Layout {
  const SpectrumSource& source;
  std::span<const float> window;
  size_t hop;
  size_t n_frames;
  size_t segment_frames;
  size_t segments;
  // The samples a frame shares with the frames of the next segment at most.
  size_t overlap;
  size_t total;
  size_t start;
  std::span<float> out;
  const WindowSums& sums;

  size_t first_frame(size_t s) const { return s * segment_frames; }
  size_t end_frame(size_t s) const {
    return std::min(n_frames, (s + 1) * segment_frames);
  }
  // Segment s adds its frames straight into the positions [from(s),
  // from(s + 1)): the positions before from(s) are reached by segment
  // s - 1 too.
  size_t from(size_t s) const {
    if (s == 0) return 0;
    if (s == segments) return total;
    return first_frame(s) * hop + overlap;
  }

  // Divides positions [begin, end) of the overlap-add by their window sums.
  void normalize(size_t begin, size_t end, std::vector<float>& scratch) const {
    normalize_range(sums, begin, end, start, out, scratch);
  }
};

// The samples of a segment's first frames at positions the segment before
// reaches: frame first + f's samples at positions first hop + f hop ...
// from(s) - 1, row f from the offset f hop of a row of `overlap` samples.
struct Head {
  size_t frames = 0;
  std::vector<float> rows;
};

// Segment s: its frames added into positions [from(s), from(s + 1)), zeros
// before; the part of its first frames before from(s) kept in `head`;
// then positions from(s) up to the next segment's first frame normalised.
Status run_segment(const Layout& layout, size_t s, Head& head) {
  const size_t n_fft = layout.window.size();
  const float scale = 1.0f / static_cast<float>(n_fft);
  const size_t lo = layout.from(s);
  const size_t hi = layout.from(s + 1);
  const size_t kept_end = layout.start + layout.out.size();
  float* out = layout.out.data();
  if (std::max(lo, layout.start) < std::min(hi, kept_end)) {
    std::fill(out + (std::max(lo, layout.start) - layout.start),
              out + (std::min(hi, kept_end) - layout.start), 0.0f);
  }
  const size_t t0 = layout.first_frame(s);
  const size_t t1 = layout.end_frame(s);
  const size_t segment_start = t0 * layout.hop;
  if (s > 0 && layout.overlap > 0) {
    head.frames = std::min(t1 - t0, (layout.overlap + layout.hop - 1) /
                                        layout.hop);
    head.rows.resize(head.frames * layout.overlap);
  }
  std::vector<FftVector<std::complex<float>>> spectra(
      std::min(kGatherFrames, t1 - t0),
      FftVector<std::complex<float>>(n_fft / 2 + 1));
  FftVector<float> samples(n_fft);
  for (size_t first = t0; first < t1; first += kGatherFrames) {
    const size_t count = std::min(kGatherFrames, t1 - first);
    layout.source(first, std::span(spectra).first(count));
    for (size_t f = 0; f < count; ++f) {
      const size_t t = first + f;
      KV_TRY(irfft(spectra[f], samples));
      const size_t at = t * layout.hop;
      if (at < lo) {
        const size_t offset = at - segment_start;
        scale_frame(samples.data(), layout.window.data(), scale, lo - at,
                    head.rows.data() + (t - t0) * layout.overlap + offset);
      }
      const size_t begin = std::max({at, lo, layout.start});
      const size_t end = std::min({at + n_fft, hi, kept_end});
      if (begin < end) {
        add_scaled_frame(samples.data() + (begin - at),
                         layout.window.data() + (begin - at), scale,
                         end - begin, out + (begin - layout.start));
      }
    }
  }
  std::vector<float> scratch(kNormalizeRun);
  const size_t done = s + 1 == layout.segments ? layout.total : t1 * layout.hop;
  layout.normalize(lo, done, scratch);
  return ok_status();
}

// Adds segment s's head after the frames of segment s - 1 and normalises
// the positions it covers.
void add_head(const Layout& layout, size_t s, const Head& head,
              std::vector<float>& scratch) {
  const size_t segment_start = layout.first_frame(s) * layout.hop;
  const size_t lo = layout.from(s);
  const size_t kept_end = layout.start + layout.out.size();
  for (size_t f = 0; f < head.frames; ++f) {
    const size_t at = segment_start + f * layout.hop;
    const size_t begin = std::max(at, layout.start);
    const size_t end = std::min(lo, kept_end);
    if (begin >= end) continue;
    add_frame(head.rows.data() + f * layout.overlap + (begin - segment_start),
              end - begin, layout.out.data() + (begin - layout.start));
  }
  layout.normalize(segment_start, lo, scratch);
}

}  // namespace

Status overlap_add(const SpectrumSource& source, size_t n_frames,
                   std::span<const float> window, size_t hop, size_t start,
                   std::span<float> out) {
  const size_t n_fft = window.size();
  const size_t overlap = n_fft > hop ? n_fft - hop : 0;
  // A segment must be longer than the frames that reach back into the
  // segment before; with hop 0 every frame does.
  const size_t reaching = hop > 0 ? (overlap + hop - 1) / hop : n_frames;
  size_t segment_frames = n_frames;
  if (hop > 0 && n_frames >= kParallelMinFrames) {
    segment_frames = std::max(kSegmentFrames,
                              (reaching / kGatherFrames + 1) * kGatherFrames);
  }
  const size_t segments = (n_frames + segment_frames - 1) / segment_frames;
  const size_t total = hop * (n_frames - 1) + n_fft;
  const WindowSums sums(window, hop, n_frames, total);
  const Layout layout{source,   window,         hop,      n_frames,
                      segment_frames, segments, overlap,  total,
                      start,    out,            sums};
  // The heads of a wave of segments are added once the wave is done, so
  // that only a wave's heads are held at a time.
  const size_t head_bytes =
      std::max<size_t>(1, std::min(reaching, segment_frames) * overlap *
                              sizeof(float));
  const size_t wave_segments =
      std::max<size_t>(1, kWaveHeadBytes / head_bytes);
  std::vector<Head> heads(std::min(segments, wave_segments));
  std::vector<float> scratch(kNormalizeRun);
  for (size_t wave = 0; wave < segments; wave += wave_segments) {
    const size_t count = std::min(wave_segments, segments - wave);
    KV_TRY(parallel_for_status(count, [&](size_t begin, size_t end) -> Status {
      for (size_t i = begin; i < end; ++i) {
        KV_TRY(run_segment(layout, wave + i, heads[i]));
      }
      return ok_status();
    }));
    for (size_t i = wave == 0 ? 1 : 0; i < count; ++i) {
      add_head(layout, wave + i, heads[i], scratch);
    }
  }
  return ok_status();
}

void normalize_overlap_add(std::span<const float> window, size_t hop,
                           size_t n_frames, size_t start,
                           std::span<float> out) {
  const size_t total = hop * (n_frames - 1) + window.size();
  const WindowSums sums(window, hop, n_frames, total);
  std::vector<float> scratch(kNormalizeRun);
  normalize_range(sums, start, start + out.size(), start, out, scratch);
}

}  // namespace kivolt
