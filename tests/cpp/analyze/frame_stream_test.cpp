/*
 * Feeds FrameStream growing prefixes of a signal in random block sizes. It then compares what
 * finish returns, given the amplitude-limited signal, with analyze_frames run once on that same
 * limited signal. Every per-frame curve, matrix and sum of FrameCurves must match exactly. The
 * sweep covers lengths of 700, 40000 and 400000 samples at scales 1 and 1e8.
 */
#include "analyze/frame_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "analyze/amplitude_limit.h"

namespace kivolt {
namespace {

std::vector<float> noisy_chord(size_t n, float scale) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / 22050.0f;
    // A 220 Hz and a 330 Hz sine plus noise, all multiplied by scale. At 1e8 this pushes samples
    // far past the amplitude limit.
    y[i] = scale * (0.3f * std::sin(2.0f * 3.14159265f * 220.0f * t) +
                    0.2f * std::sin(2.0f * 3.14159265f * 330.0f * t) +
                    noise(random));
  }
  return y;
}

void expect_same_curves(const FrameCurves& a, const FrameCurves& b) {
  ASSERT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.mel_power.data, b.mel_power.data);
  EXPECT_EQ(a.chroma.data, b.chroma.data);
  EXPECT_EQ(a.pitch_class_profile.data, b.pitch_class_profile.data);
  // Pointers to members let one loop compare each per-frame vector; a curve missing from this list
  // goes unchecked.
  for (const auto member :
       {&FrameCurves::centroid, &FrameCurves::rms, &FrameCurves::bandwidth,
        &FrameCurves::rolloff, &FrameCurves::flatness, &FrameCurves::dissonance,
        &FrameCurves::crest_factor_db, &FrameCurves::high_band_ratio,
        &FrameCurves::high_band_flatness, &FrameCurves::high_band_power,
        &FrameCurves::peak_concentration}) {
    EXPECT_EQ(a.*member, b.*member);
  }
  EXPECT_EQ(a.contrast_sum, b.contrast_sum);
  EXPECT_EQ(a.dissonance_sum, b.dissonance_sum);
}

// The decoder hands over blocks of any size; the curves must be those of
// the whole signal however it grew, beyond the amplitude limit too, and
// for signals shorter than one batch.
TEST(FrameStream, CurvesAreThoseOfTheWholeSignal) {
  const auto cache = analysis_cache(22050);
  const FrameContent everything{true, true, true};
  for (const size_t n : {size_t{700}, size_t{40000}, size_t{400000}}) {
    for (const float scale : {1.0f, 1e8f}) {
      const std::vector<float> y = noisy_chord(n, scale);
      // Only the reference and finish get the limited copy; observe is given the raw samples.
      std::vector<float> limited = y;
      for (float& v : limited) {
        v = limited_amplitude(v);
      }
      FrameStream stream(cache, everything);
      // Seeded by the length, so each length gets its own repeatable block sequence.
      std::mt19937 random(n);
      std::uniform_int_distribution<size_t> block(1, 30000);
      for (size_t end = 0; end < n;) {
        end = std::min(n, end + block(random));
        // Each call passes the whole prefix up to end, not just the new block. With blocks of 1 to
        // 30000 samples, the 700-sample signal may arrive in a single call.
        stream.observe(std::span<const float>(y).first(end));
      }
      expect_same_curves(stream.finish(limited),
                         analyze_frames(limited, *cache, everything));
    }
  }
}

}  // namespace
}  // namespace kivolt
