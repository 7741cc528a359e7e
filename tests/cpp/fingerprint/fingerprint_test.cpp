/*
 * Checks the audio fingerprint against its contract: how many 32-bit words a clip yields at each
 * sample rate, that every clear bit matches a double-precision recomputation of band energies,
 * that a word reads only its own two frames, and that parallel, repeated and single-thread runs
 * agree. synthetic_piece supplies deterministic music-like input from a seed. reference_energies
 * recomputes the band energies of one frame for the bit test. The last test passes altered copies
 * of a piece through match_score and needs copies above 0.3 and other pieces below.
 */
#include "fingerprint/fingerprint.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "core/audio/resample.h"
#include "fingerprint/base64.h"
#include "fingerprint/match.h"

namespace kivolt::fingerprint {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Music-like audio drawn from `seed`: a two-voice melody of decaying
// three-harmonic notes on a scale, over noise-burst drums, at a tempo that
// also depends on the seed. Peak level about 0.5.
std::vector<float> synthetic_piece(unsigned seed, double seconds,
                                   uint32_t sr = kSampleRate) {
  std::mt19937 rng(seed);
  // The beat is one of 0.35, 0.40, 0.45, 0.50 or 0.55 seconds, and a note pair and drum hit start
  // every half beat.
  const double beat = 0.35 + 0.05 * static_cast<double>(rng() % 5);
  const size_t n = static_cast<size_t>(seconds * sr);
  std::vector<double> y(n, 0.0);
  const auto add_note = [&](double start, double freq) {
    const size_t first = static_cast<size_t>(start * sr);
    // Each note lasts two beats, so it overlaps the next three onsets, and it is clipped at the
    // end of the buffer.
    const size_t last = std::min(n, first + static_cast<size_t>(2 * beat * sr));
    for (size_t i = first; i < last; ++i) {
      const double t = static_cast<double>(i - first) / sr;
      double v = 0.0;
      // Harmonics 1 to 3 have amplitudes 1, 1/2 and 1/3.
      for (int h = 1; h <= 3; ++h) v += std::sin(kTwoPi * h * freq * t) / h;
      y[i] += 0.12 * std::exp(-3.0 * t) * v;
    }
  };
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (double start = 0.0; start < seconds; start += beat / 2) {
    for (int voice = 0; voice < 2; ++voice) {
      // Voice 0 takes 0 to 14 semitones above 196 Hz and voice 1 the same range an octave up, so
      // step 26 gives 196 × 2^(26/12) ≈ 880 Hz.
      const int step = static_cast<int>(rng() % 15) + 12 * voice;
      add_note(start, 196.0 * std::pow(2.0, step / 12.0));
    }
    const size_t first = static_cast<size_t>(start * sr);
    const size_t length = static_cast<size_t>(0.06 * sr);
    for (size_t i = first; i < std::min(n, first + length); ++i) {
      // Each burst lasts 0.06 s and decays as exp(-60 t), to about 0.03 of its start level by its
      // end.
      y[i] += 0.15 * noise(rng) * std::exp(-60.0 * (i - first) / sr);
    }
  }
  // Sums are kept in double and narrowed to float only once.
  return std::vector<float>(y.begin(), y.end());
}

// Band energies of frame f by the textbook formulas, in double precision
// with a direct DFT.
std::vector<double> reference_energies(const std::vector<float>& y, size_t f) {
  // Gives 33 bands spaced geometrically from 300 to 2000 Hz, each wider than the last by this
  // ratio.
  const double ratio = std::pow(2000.0 / 300.0, 1.0 / 33.0);
  const auto bin_at = [ratio](size_t b) {
    // Turns a band edge in Hz into a fractional FFT bin of width 11025 / 2048 ≈ 5.38 Hz, so band 0
    // starts near bin 55.7.
    return 300.0 * std::pow(ratio, b) / (11025.0 / 2048.0);
  };
  std::vector<double> frame(2048);
  for (size_t i = 0; i < 2048; ++i) {
    // Frame f starts at sample 1378·f and is shaped by a symmetric Hann window whose denominator
    // is 2047.
    frame[i] = y[1378 * f + i] * (0.5 - 0.5 * std::cos(kTwoPi * i / 2047.0));
  }
  std::vector<double> energies(33);
  for (size_t b = 0; b < 33; ++b) {
    // Bins run from the floor of the lower edge up to the ceil of the upper edge, exclusive, so
    // neighbouring bands share the bin that holds their common edge.
    const auto lo = static_cast<size_t>(std::floor(bin_at(b)));
    const auto hi = static_cast<size_t>(std::ceil(bin_at(b + 1)));
    double power = 0.0;
    for (size_t k = lo; k < hi; ++k) {
      std::complex<double> bin;
      for (size_t i = 0; i < 2048; ++i) {
        // Reducing i·k modulo 2048 in integers keeps the angle within one turn, so large products
        // lose no precision in the sine and cosine.
        const double turns = double(i * k % 2048) / 2048.0;
        bin += frame[i] * std::polar(1.0, -kTwoPi * turns);
      }
      power += std::norm(bin);
    }
    // The 1e-10 keeps the logarithm finite for a silent frame.
    energies[b] = std::log(power + 1e-10);
  }
  return energies;
}

bool bit(uint32_t word, size_t k) { return (word >> k) & 1u; }

TEST(Fingerprint, WordCountFollowsTheLengthAfterResampling) {
  const struct {
    uint32_t sr;
    size_t n;
    size_t words;
  } kCases[] = {
      {11025, 0, 0},
      {11025, 3425, 0},
      {11025, 3426, 1},
      {11025, 3426 + 1377, 1},
      {11025, 3426 + 1378, 2},
      {11025, 110250, 78},
      {22050, 6851, 0},   // 3425 samples at 11025 Hz
      {22050, 6852, 1},   // 3426
      {44100, 13700, 0},  // 3425
      {44100, 13701, 1},  // ceil(13701 / 4) = 3426
      {0, 50000, 0},      // no rate to resample from
  };
  // The cases fit words = floor((n − 2048) / 1378) once n reaches 3426 at 11025 Hz. For example,
  // 110250 gives floor(108202 / 1378) = 78.
  for (const auto& c : kCases) {
    // A rate of 0 still needs audio to pass in, so that audio is made at kSampleRate.
    const uint32_t synthesis_rate = c.sr == 0 ? kSampleRate : c.sr;
    std::vector<float> y = synthetic_piece(
        3, static_cast<double>(c.n + 1) / synthesis_rate, synthesis_rate);
    y.resize(c.n);
    EXPECT_EQ(compute(y, c.sr).size(), c.words) << c.sr << " Hz, " << c.n;
  }
}

TEST(Fingerprint, BitsFollowADoublePrecisionReference) {
  const std::vector<float> y = synthetic_piece(4, 3.0);
  const Fingerprint words = compute(y, kSampleRate);
  // 3 s is 33075 samples, and floor((33075 − 2048) / 1378) = 22.
  ASSERT_EQ(words.size(), 22u);
  std::vector<double> before = reference_energies(y, 0);
  size_t checked = 0;
  for (size_t j = 0; j < words.size(); ++j) {
    // Word j compares frame j with frame j+1. Bit k is set when the difference between bands k and
    // k+1 grew from the first frame to the second.
    const std::vector<double> after = reference_energies(y, j + 1);
    for (size_t k = 0; k < 32; ++k) {
      const double growth =
          (after[k] - after[k + 1]) - (before[k] - before[k + 1]);
      // Bits this close to the decision may differ by float rounding.
      if (std::abs(growth) < 1e-3) continue;
      EXPECT_EQ(bit(words[j], k), growth > 0) << "word " << j << " bit " << k;
      ++checked;
    }
    before = after;
  }
  // On average more than 30 of each word's 32 bits must clear the rounding margin, so the check
  // cannot pass by skipping most bits.
  EXPECT_GT(checked, words.size() * 30);
}

TEST(Fingerprint, EachWordDependsOnlyOnItsTwoFrames) {
  const std::vector<float> y = synthetic_piece(5, 4.0);
  const Fingerprint words = compute(y, kSampleRate);
  ASSERT_EQ(words.size(), 30u);
  for (size_t j = 0; j < words.size(); ++j) {
    // kMinSamples from j·kHop covers frames j and j+1. Computed alone, that span must give exactly
    // word j.
    const std::span<const float> two_frames(y.data() + kHop * j, kMinSamples);
    EXPECT_EQ(compute(two_frames, kSampleRate), Fingerprint{words[j]}) << j;
  }
}

TEST(Fingerprint, ParallelEqualsSequentialAndRepeats) {
  const std::vector<float> y = synthetic_piece(6, 60.0, 22050);
  const Fingerprint parallel = compute(y, 22050);
  // 60 s at 22050 Hz is 1,323,000 samples, or 661,500 after halving to 11025 Hz. With frame 2048
  // and hop 1378 that is floor(659452 / 1378) = 478 words.
  ASSERT_EQ(parallel.size(), (y.size() / 2 - kFrameLength) / kHop);
  EXPECT_EQ(compute(y, 22050), parallel);
  // A one-thread arena keeps compute from spreading work, so any dependence on task order would
  // show as a mismatch.
  tbb::task_arena one_thread(1);
  const Fingerprint sequential =
      one_thread.execute([&] { return compute(y, 22050); });
  EXPECT_EQ(sequential, parallel);
}

TEST(Fingerprint, SilenceSetsNoBits) {
  const std::vector<float> silence(3 * kSampleRate, 0.0f);
  const Fingerprint words = compute(silence, kSampleRate);
  ASSERT_EQ(words.size(), 22u);
  // Every band of every frame has the same energy, so no growth is positive and every word must be
  // 0.
  for (uint32_t w : words) EXPECT_EQ(w, 0u);
}

TEST(Fingerprint, NanClearsOnlyTheWordsOfItsFrame) {
  std::vector<float> y = synthetic_piece(7, 1.0);
  const Fingerprint clean = compute(y, kSampleRate);
  ASSERT_EQ(clean.size(), 6u);
  // Sample 0 belongs to frame 0 alone, which only word 0 reads.
  y[0] = std::numeric_limits<float>::quiet_NaN();
  Fingerprint expected = clean;
  // The whole of word 0 must become 0, and word 1, which starts at frame 1, must keep its clean
  // value.
  expected[0] = 0;
  EXPECT_EQ(compute(y, kSampleRate), expected);
}

TEST(Fingerprint, PinnedText) {
  // Pins the base64 text of the 10 words of a 1.5 s piece, so any change to bit values or word
  // order changes this string.
  EXPECT_EQ(encode_base64(compute(synthetic_piece(8, 1.5), kSampleRate)),
            "GZa50Ga7RiucQrnSzb1EqrNBsdTNjk0qc3Ky1eezGis4TOWU97ppUw==");
}

// Versions of one piece that must still match it, and other pieces that
// must not.
TEST(Fingerprint, MatchesCopiesOfTheSamePieceOnly) {
  const std::vector<float> original = synthetic_piece(9, 30.0);
  const Fingerprint reference = compute(original, kSampleRate);

  std::vector<float> quieter = original;
  // 10^(−6/20) ≈ 0.501 halves the amplitude.
  for (float& v : quieter) v *= std::pow(10.0f, -6.0f / 20.0f);
  double energy = 0.0;
  for (float v : original) energy += double(v) * v;
  const double rms = std::sqrt(energy / original.size());
  std::vector<float> noisy = original;
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, rms / 10.0);  // 20 dB SNR
  for (float& v : noisy) v += static_cast<float>(noise(rng));
  // Drops the first `samples` samples, so the copy's frames start part way into the original's.
  const auto late_by = [&](size_t samples) {
    return compute(std::span<const float>(original).subspan(samples),
                   kSampleRate);
  };
  const std::vector<float> at_16k =
      resample(original, kSampleRate, 16000).value();

  const struct {
    const char* name;
    Fingerprint copy;
    bool same;
  } kCases[] = {
      {"6 dB quieter", compute(quieter, kSampleRate), true},
      {"with noise", compute(noisy, kSampleRate), true},
      // Frames straddle the original's: the worst case is half a hop.
      {"a quarter hop late", late_by(kHop / 4), true},
      // Whole hops are absorbed by the offset search.
      {"two hops and 100 samples late", late_by(2 * kHop + 100), true},
      {"resampled to 16 kHz", compute(at_16k, 16000), true},
      {"another piece", compute(synthetic_piece(10, 30.0), kSampleRate),
       false},
      {"yet another piece", compute(synthetic_piece(11, 30.0), kSampleRate),
       false},
  };
  for (const auto& c : kCases) {
    const float score = match_score(reference, c.copy);
    if (c.same) {
      // The same 0.3 line must separate copies from other pieces in both directions.
      EXPECT_GT(score, 0.3f) << c.name;
    } else {
      EXPECT_LT(score, 0.3f) << c.name;
    }
  }
}

}  // namespace
}  // namespace kivolt::fingerprint
