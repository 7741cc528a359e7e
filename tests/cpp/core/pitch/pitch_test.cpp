// yin, pyin, piptrack and the tuning estimators through their library
// entry points: the cases that Python cannot reach or see as clearly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/pitch/piptrack.h"
#include "core/pitch/pyin.h"
#include "core/pitch/tuning.h"
#include "core/pitch/yin.h"
#include "util/constants.h"

namespace kivolt {
namespace {

// A sine of amplitude 0.5 at freq, sampled at sr.
std::vector<float> sine(float freq, size_t n, float sr = 22050.0f) {
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = 0.5f * std::sin(kTwoPi * freq * static_cast<float>(i) / sr);
  }
  return y;
}

TEST(Yin, SineAt440HzAndSilence) {
  const std::vector<float> y = sine(440.0f, 8192);
  Result<std::vector<float>> f0 = yin(y, 100.0f, 1000.0f, 22050, 2048, std::nullopt, 0.1f);
  ASSERT_TRUE(f0.ok());
  // 13 = 1 + (8192 − 2048) / 512: frames of 2048 taken every 512 samples, none padded.
  ASSERT_EQ(f0.value().size(), 13u);
  for (float f : f0.value()) EXPECT_NEAR(f, 440.0f, 0.1f);
  const std::vector<float> silence(4096, 0.0f);
  f0 = yin(silence, 100.0f, 1000.0f, 22050, 2048, 512, 0.1f);
  ASSERT_TRUE(f0.ok());
  // Every silent frame gives NaN, not an error.
  for (float f : f0.value()) EXPECT_TRUE(std::isnan(f));
}

TEST(Yin, RangeErrors) {
  const std::vector<float> y = sine(440.0f, 4096);
  Result<std::vector<float>> r = yin(y, 10.0f, 1000.0f, 22050, 2048, std::nullopt, 0.1f);
  ASSERT_TRUE(r.is_error());
  // A 10 Hz period at 22050 Hz is 2205 samples, so the frame must hold 2206.
  EXPECT_EQ(r.error().message(),
            "Invalid parameter `fmin`: fmin=10Hz requires frame_length >= 2206, got 2048");
  // A period beyond every count still reports a count, not a wrapped one.
  r = yin(y, 1e-30f, 1000.0f, 22050, 2048, std::nullopt, 0.1f);
  ASSERT_TRUE(r.is_error());
  EXPECT_NE(r.error().message().find(">= 18446744073709551615, got 2048"), std::string::npos);
  // Zero, negative and NaN fmin, fmin above fmax, and an infinite fmax are all invalid parameters.
  for (auto [fmin, fmax] : {std::pair{0.0f, 100.0f}, {-1.0f, 100.0f},
                            {std::nanf(""), 100.0f}, {200.0f, 100.0f},
                            {100.0f, std::numeric_limits<float>::infinity()}}) {
    r = yin(y, fmin, fmax, 22050, 2048, std::nullopt, 0.1f);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidParameter);
  }
}

TEST(Yin, ZeroSampleRateFindsNothing) {
  const std::vector<float> y = sine(440.0f, 4096);
  // Sample rate 0 leaves no period to search, giving NaN frames rather than an error.
  Result<std::vector<float>> f0 = yin(y, 100.0f, 1000.0f, 0, 2048, std::nullopt, 0.1f);
  ASSERT_TRUE(f0.ok());
  for (float f : f0.value()) EXPECT_TRUE(std::isnan(f));
}

TEST(Pyin, HugeFrameIsReadWithoutStoringItsPadding) {
  // 2^40 samples of padding on each side are never allocated or visited.
  const std::vector<float> y = sine(440.0f, 4096);
  // Frames of 2^41 samples over 4096 samples with hop 1024 give 1 + 4096 / 1024 = 5 frames.
  const size_t frame_length = size_t{1} << 41;
  Result<PyinTrack> track = pyin(y, 100.0f, 1000.0f, 22050, frame_length, 1024);
  ASSERT_TRUE(track.ok());
  EXPECT_EQ(track.value().f0.size(), 5u);
}

TEST(Pyin, ZeroFrameLengthAndOverflowingPadding) {
  const std::vector<float> y = sine(440.0f, 4096);
  Result<PyinTrack> r = pyin(y, 100.0f, 1000.0f, 22050, 0, std::nullopt);
  ASSERT_TRUE(r.is_error());
  // Frame length 0 is reported as too short for fmin, with the least frame length that fmin needs.
  EXPECT_EQ(r.error().message(),
            "Invalid parameter `fmin`: fmin=100Hz requires frame_length >= 222");
  // The padding for the largest size_t overflows and is refused naming frame_length.
  r = pyin(y, 100.0f, 1000.0f, 22050, std::numeric_limits<size_t>::max(), std::nullopt);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().param(), "frame_length");
  r = pyin(y, 100.0f, 1000.0f, 0, 2048, std::nullopt);  // no period to search
  ASSERT_TRUE(r.ok());
  // With sample rate 0 every frame is unvoiced, not an error.
  for (uint8_t v : r.value().voiced) EXPECT_EQ(v, 0);
}

TEST(Piptrack, PeaksOfA1000HzSine) {
  const std::vector<float> y = sine(1000.0f, 22050);
  Result<PitchPeaks> peaks = piptrack(y, 22050, 2048, std::nullopt);
  ASSERT_TRUE(peaks.ok());
  const Matrix<float>& p = peaks.value().pitches;
  ASSERT_EQ(p.rows, 1025u);
  // Bins are 22050 / 2048 ≈ 10.77 Hz apart, so 1000 Hz falls near bin 92.9: bin 93 holds the
  // refined peak and bin 92 holds none.
  EXPECT_NEAR(p.at(93, 20), 1000.0f, 0.5f);
  EXPECT_EQ(p.at(92, 20), 0.0f);
}

TEST(PitchTuning, ExamplesAndErrors) {
  const std::vector<float> a = {446.0f};
  // 446 Hz is 12 · log2(446 / 440) ≈ 0.234 semitones above 440; non-positive and NaN pitches are
  // skipped, leaving 0.
  EXPECT_NEAR(pitch_tuning(a, std::nullopt).value(), 0.2344f, 1e-4f);
  const std::vector<float> none = {0.0f, -5.0f, std::nanf("")};
  EXPECT_EQ(pitch_tuning(none, std::nullopt).value(), 0.0f);
  const std::vector<float> b = {452.0f};
  // 452 Hz is about 0.466 semitones up; on a 24-bin grid of half steps the nearest step is 0.5,
  // leaving −0.034.
  EXPECT_NEAR(pitch_tuning(b, 24).value(), -0.0342f, 1e-4f);
  EXPECT_EQ(pitch_tuning(b, 0).error().param(), "bins_per_octave");
  const std::vector<float> inf = {440.0f, std::numeric_limits<float>::infinity()};
  // An infinite pitch fails naming pitches instead of being skipped.
  EXPECT_EQ(pitch_tuning(inf, std::nullopt).error().param(), "pitches");
}

TEST(EstimateTuning, DetunedToneDespiteItsSideLobes) {
  // 440 Hz raised by 20 cents: without the per-frame magnitude floor the
  // side-lobe peaks pull the median to about 0.
  const std::vector<float> y = sine(440.0f * std::exp2(20.0f / 1200.0f), 44100);
  Result<float> tuning = estimate_tuning(y, 22050, std::nullopt, std::nullopt);
  ASSERT_TRUE(tuning.ok());
  EXPECT_NEAR(tuning.value(), 0.2f, 0.05f);
  // With no signal and 0 as the last argument the estimate is 0.
  EXPECT_EQ(estimate_tuning(std::nullopt, 22050, std::nullopt, 0).value(), 0.0f);
}

}  // namespace
}  // namespace kivolt
