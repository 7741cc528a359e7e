#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "rhythm/beat_evidence.h"
#include "rhythm/beat_grid.h"
#include "rhythm/metre.h"
#include "rhythm/metrogram.h"
#include "rhythm/pulse_clarity.h"
#include "rhythm/tempo_curve.h"
#include "rhythm/time_signature.h"

namespace kivolt {
namespace {

std::vector<size_t> every(size_t step, size_t count) {
  std::vector<size_t> beats;
  for (size_t i = 0; i < count; ++i) beats.push_back(step * i);
  return beats;
}

TEST(TempoCurve, RegularBeatsGiveOneTempo) {
  const std::vector<float> curve = tempo_curve(every(21, 10), 22050, 512, 5);
  ASSERT_EQ(curve.size(), 9u);
  for (float v : curve) EXPECT_NEAR(v, 60.0f / (21.0f * 512.0f / 22050.0f), 1e-3f);
  EXPECT_EQ(tempo_variability(curve), 0.0f);
  EXPECT_TRUE(tempo_curve(every(21, 1), 22050, 512, 5).empty());
  EXPECT_EQ(tempo_variability({}), 0.0f);
}

TEST(TempoCurve, MedianSmoothingKeepsTheEnds) {
  // Intervals 10, 10, 40, 10, 10, 10: one outlier.
  const std::vector<size_t> beats = {0, 10, 20, 60, 70, 80, 90};
  const auto raw = tempo_curve(beats, 600, 1, std::nullopt);
  ASSERT_EQ(raw.size(), 6u);
  EXPECT_FLOAT_EQ(raw[2], 900.0f);
  for (size_t smooth : {4, 5}) {  // 4 widens to a window of 5
    const auto smoothed = tempo_curve(beats, 600, 1, smooth);
    EXPECT_FLOAT_EQ(smoothed[2], 3600.0f) << smooth;
    EXPECT_EQ(smoothed[0], raw[0]);
    EXPECT_EQ(smoothed[5], raw[5]);
  }
  EXPECT_EQ(tempo_curve(beats, 600, 1, 2), raw);
  EXPECT_EQ(tempo_curve(beats, 600, 1, 7), raw);  // fewer intervals than 7
  // A repeated frame is an interval of 0.
  const std::vector<size_t> repeated = {5, 5, 10};
  EXPECT_EQ(tempo_curve(repeated, 600, 1, std::nullopt)[0], 0.0f);
}

TEST(BeatGrid, StabilityUsesMedianDeviation) {
  EXPECT_EQ(grid_stability(every(20, 10)), 1.0f);
  const std::vector<size_t> uneven = {0, 20, 42, 62, 84};
  EXPECT_NEAR(grid_stability(uneven), 1.0f - 1.0f / 21.0f, 1e-6f);
  EXPECT_EQ(grid_stability(every(20, 2)), 0.0f);
}

// Evidence of `n` beats whose low register and bass enter on phase
// `accent` of bars of `period` beats; the harmony changes at each bar.
BeatEvidence bars_of(size_t period, size_t accent, size_t n) {
  BeatEvidence e;
  e.onsets = Matrix<float>::zeros(n, kEvidenceOnsetColumns);
  e.lowness.assign(n, -10.0f);
  e.spectra = Matrix<float>::zeros(n, 2);
  for (size_t i = 0; i < n; ++i) {
    const bool bar_start = i % period == accent;
    e.onsets.at(i, 0) = bar_start ? 2.0f : 0.5f;   // low register at the beat
    e.onsets.at(i, 2) = 1.0f + 0.1f * (i % 2);     // middle register
    e.onsets.at(i, 5) = 0.3f;                      // hats on the half beat
    if (bar_start) e.lowness[i] = -7.0f;
    const size_t bar = (i + period - accent) / period;
    e.spectra.at(i, bar % 2) = -20.0f - static_cast<float>(bar % 3);
  }
  return e;
}

TEST(BeatGrid, DownbeatsFollowTheBarEvidence) {
  const std::vector<size_t> beats = every(10, 12);
  EXPECT_EQ(detect_downbeats(beats, bars_of(4, 1, 12), 4),
            (std::vector<size_t>{10, 50, 90}));
  EXPECT_EQ(detect_downbeats(beats, bars_of(3, 2, 12), 3),
            (std::vector<size_t>{20, 50, 80, 110}));
  EXPECT_EQ(detect_downbeats(beats, bars_of(4, 1, 12), 1), beats);
  EXPECT_TRUE(detect_downbeats({}, BeatEvidence{}, 4).empty());
  // Fewer beats than a bar: only as many phases as beats.
  const std::vector<size_t> two = {0, 10};
  EXPECT_EQ(detect_downbeats(two, bars_of(4, 1, 2), 4), (std::vector<size_t>{10}));
  // No evidence: every phase scores 0 and the first wins.
  EXPECT_EQ(detect_downbeats(beats, BeatEvidence{}, 3),
            (std::vector<size_t>{0, 30, 60, 90}));
  // A bar longer than the track has one downbeat, without wrapping around.
  EXPECT_EQ(detect_downbeats(beats, bars_of(4, 1, 12), SIZE_MAX).size(), 1u);
}

TEST(Metre, BarLengthFromRepeatingPatterns) {
  const struct {
    size_t period, accent;
    const char* label;
    size_t bar_beats;
  } kCases[] = {{3, 0, "3/4", 3}, {4, 0, "4/4", 4}, {3, 1, "3/4", 3},
                {4, 2, "4/4", 4}, {6, 0, "3/4", 6},
                // The middle register's two-beat swing repeats every four
                // beats too: the plain bar is kept.
                {8, 3, "4/4", 4}};
  for (const auto& c : kCases) {
    const Metre metre = estimate_metre(bars_of(c.period, c.accent, 48));
    EXPECT_EQ(metre.signature.label, c.label) << c.period << " " << c.accent;
    EXPECT_EQ(metre.bar_beats, c.bar_beats) << c.period << " " << c.accent;
    EXPECT_GT(metre.signature.confidence, 0.2f) << c.period;
    EXPECT_LE(metre.signature.confidence, 1.0f);
  }
  const Metre few = estimate_metre(bars_of(3, 0, 11));
  EXPECT_EQ(few.signature.label, "4/4");
  EXPECT_EQ(few.signature.confidence, 0.0f);
  EXPECT_EQ(few.bar_beats, 4u);
  // Beats that all look alike name no metre but the default.
  BeatEvidence flat = bars_of(4, 0, 24);
  for (float& v : flat.onsets.data) v = 1.0f;
  for (float& v : flat.spectra.data) v = -30.0f;
  std::fill(flat.lowness.begin(), flat.lowness.end(), -9.0f);
  const Metre none = estimate_metre(flat);
  EXPECT_EQ(none.signature.label, "4/4");
  EXPECT_EQ(none.signature.confidence, 0.0f);
}

TEST(BeatEvidence, BarNoveltyPeaksWhereTheHarmonyChanges) {
  const std::vector<float> novelty = bar_novelty(bars_of(4, 0, 16), 4);
  ASSERT_EQ(novelty.size(), 16u);
  for (size_t i : {0, 3, 13, 15}) EXPECT_TRUE(std::isnan(novelty[i])) << i;
  for (size_t i = 4; i <= 12; ++i) {
    if (i % 4 != 0) {
      EXPECT_LT(novelty[i], novelty[i - i % 4]) << i;
    }
  }
  EXPECT_TRUE(std::isnan(bar_novelty(bars_of(4, 0, 16), SIZE_MAX)[4]));
}

TEST(BeatEvidence, RegistersAndLownessFromTheSpectrogram) {
  // Bands at 100, 1000 and 8000 Hz; a kick-like onset at frame 10 (low
  // band) and a hat-like one at frame 20 (high band).
  const std::vector<float> band_hz = {100.0f, 1000.0f, 8000.0f};
  Matrix<float> db = Matrix<float>::zeros(3, 40);
  for (float& v : db.data) v = -60.0f;
  for (size_t t = 10; t < 14; ++t) db.at(0, t) = -20.0f;
  for (size_t t = 20; t < 22; ++t) db.at(2, t) = -30.0f;
  // Envelope frames lead the mel frames by 2: beats at 12 and 22.
  const std::vector<size_t> beats = {12, 22};
  const BeatEvidence e = beat_evidence(db.view(), band_hz, beats, 2);
  ASSERT_EQ(e.beats(), 2u);
  EXPECT_FLOAT_EQ(e.onsets.at(0, 0), std::log1p(40.0f));  // low, at the beat
  EXPECT_FLOAT_EQ(e.onsets.at(0, 4), 0.0f);               // high, at the beat
  EXPECT_FLOAT_EQ(e.onsets.at(1, 4), std::log1p(30.0f));
  EXPECT_FLOAT_EQ(e.lowness[0], -std::log2(100.0f));
  EXPECT_FLOAT_EQ(e.lowness[1], -std::log2(8000.0f));
  // The harmony's range holds the 100 and 1000 Hz bands; beat 0 spans
  // frames 10 ... 19.
  ASSERT_EQ(e.spectra.cols, 2u);
  EXPECT_FLOAT_EQ(e.spectra.at(0, 0), -20.0f * 0.4f - 60.0f * 0.6f);
}

TEST(PulseClarity, HighForAPulseLowForNoise) {
  // A pulse every 21 frames (123.05 BPM at 22050 Hz and hop 512).
  std::vector<float> pulse(2000, 0.0f);
  for (size_t i = 0; i < pulse.size(); i += 21) pulse[i] = 1.0f;
  const float bpm = 60.0f * 22050.0f / (512.0f * 21.0f);
  EXPECT_GT(pulse_clarity(pulse, bpm, 22050, 512), 0.95f);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> noise(2000);
  for (float& v : noise) v = uniform(rng);
  EXPECT_LT(pulse_clarity(noise, bpm, 22050, 512), 0.1f);
  EXPECT_EQ(pulse_clarity(std::vector<float>(2000, 0.5f), bpm, 22050, 512), 0.0f);
  EXPECT_EQ(pulse_clarity(pulse, 0.0f, 22050, 512), 0.0f);
  EXPECT_EQ(pulse_clarity(pulse, 1e-30f, 22050, 512), 0.0f);
  EXPECT_EQ(pulse_clarity({}, bpm, 22050, 512), 0.0f);
}

TEST(TimeSignature, BestRowAndMargin) {
  Matrix<float> m = Matrix<float>::zeros(6, 2);
  for (size_t c = 0; c < 2; ++c) {
    m.at(0, c) = 1.0f;
    m.at(2, c) = 0.75f;
  }
  const TimeSignature two = detect_time_signature(m.view());
  EXPECT_EQ(two.label, "2/4");
  EXPECT_FLOAT_EQ(two.confidence, 0.25f);
  EXPECT_EQ(detect_time_signature(Matrix<float>::zeros(6, 0).view()).label,
            "4/4");
}

TEST(Metrogram, ErrorsNameTheirCause) {
  const std::vector<float> envelope(100, 1.0f);
  const auto short_envelope = metrogram(std::nullopt, envelope, 22050, 512, 384);
  ASSERT_TRUE(short_envelope.is_error());
  EXPECT_NE(short_envelope.error().message().find("384"), std::string::npos);
  EXPECT_NE(short_envelope.error().message().find("100"), std::string::npos);
  EXPECT_TRUE(metrogram(std::nullopt, envelope, 22050, 512, 0).is_error());
  EXPECT_TRUE(metrogram(std::nullopt, std::nullopt, 22050, 512, 8).is_error());
  const auto ok = metrogram(std::nullopt, envelope, 22050, 512, 16);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().rows, 6u);
  EXPECT_EQ(ok.value().cols, 85u);
}

}  // namespace
}  // namespace kivolt
