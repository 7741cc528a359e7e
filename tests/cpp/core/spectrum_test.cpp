/*
 * Tests the spectral transforms through their public calls: stft shape, values and pad modes,
 * parallel against sequential runs, caller-buffer fills through plans for both stft and istft,
 * istft lengths and round trips, spectrogram from a signal, a spectrum or streamed blocks, the
 * decibel conversions, and magphase. Most checks compare two routes to the same result bit for
 * bit, so any change in summation order or frame split shows up. stft_or_die and istft_or_die turn
 * a failed call into a test failure and an empty result, so the rest of a case still runs.
 */
#include "core/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "util/utils.h"

#include "test_signals.h"

namespace kivolt {
namespace {

using Complex = std::complex<float>;
using ComplexMatrix = Matrix<Complex>;

const WindowSpec kHann = NamedWindow{"hann"};

// Window length is left to its default; a fault, which carries no error, is reported as the text
// fault.
ComplexMatrix stft_or_die(std::span<const float> y, size_t n_fft,
                          std::optional<size_t> hop, bool center = true,
                          PadMode mode = PadMode::kZero,
                          const WindowSpec& window = kHann) {
  Result<ComplexMatrix> s =
      stft(y, n_fft, hop, std::nullopt, window, center, mode);
  EXPECT_TRUE(s.ok()) << (s.is_error() ? s.error().message() : "fault");
  return s.ok() ? s.value() : ComplexMatrix{};
}

TEST(Stft, DefaultShapeOfTwoThousandZeros) {
  // Centred 2048 samples with n_fft 2048 and the default hop of 512 give 2048 / 2 + 1 = 1025 bins
  // and 1 + 2048 / 512 = 5 frames.
  ComplexMatrix s = stft_or_die(std::vector<float>(2048), 2048, std::nullopt);
  EXPECT_EQ(s.rows, 1025u);
  EXPECT_EQ(s.cols, 5u);
}

TEST(Stft, ColumnIsSpectrumOfWindowedCentredFrame) {
  // A cosine of 4 cycles per frame, centred: frame 2 starts at sample 0 and
  // holds the Hann-windowed cosine, whose spectrum is known in closed form.
  constexpr size_t kNfft = 64;
  std::vector<float> y(256);
  for (size_t i = 0; i < y.size(); ++i) {
    y[i] = std::cos(2.0 * std::numbers::pi * 4.0 * double(i) / kNfft);
  }
  ComplexMatrix s = stft_or_die(y, kNfft, 16);
  // Centring pads 32 samples, so frame t starts at 16t − 32 and frame 2 at 0; 256 samples give 1 +
  // 256 / 16 = 17 frames.
  ASSERT_EQ(s.cols, 17u);
  // Hann = 0.5 - 0.25 e^{+} - 0.25 e^{-}: the cosine's bin 4 (height n/2)
  // becomes n/4 at bin 4 and -n/8 at bins 3 and 5.
  for (size_t k = 0; k < s.rows; ++k) {
    double expected = k == 4 ? 16.0 : (k == 3 || k == 5) ? -8.0 : 0.0;
    EXPECT_NEAR(s.at(k, 2).real(), expected, 1e-4) << k;
    EXPECT_NEAR(s.at(k, 2).imag(), 0.0, 1e-4) << k;
  }
}

TEST(Stft, CentringUsesThePadMode) {
  // Signals longer than a frame, shorter than one, and shorter than the
  // padding of one side.
  for (size_t length : {300u, 40u, 20u}) {
    std::vector<float> y = random_signal(length, 1);
    struct Case {
      PadMode mode;
      std::vector<float> padded;
    };
    // Centring must equal an uncentred stft of the signal padded by n_fft / 2 = 32 on each side:
    // pad_center to length + 64 for zeros, pad_edge and pad_reflect for the others. At length 20
    // each side's padding is longer than the signal.
    const Case kCases[] = {
        {PadMode::kZero, pad_center(y, y.size() + 64).value()},
        {PadMode::kEdge, pad_edge(y, 32)},
        {PadMode::kReflect, pad_reflect(y, 32)},
    };
    for (const Case& c : kCases) {
      EXPECT_EQ(stft_or_die(y, 64, 16, true, c.mode).data,
                stft_or_die(c.padded, 64, 16, false).data)
          << length;
    }
  }
}

TEST(Stft, ParallelFramesMatchSequentialBitForBit) {
  // 400 frames take the parallel path; slices of 10 frames the sequential one.
  constexpr size_t kNfft = 512, kHop = 128, kFrames = 400, kSlice = 10;
  std::vector<float> y = random_signal(kNfft + (kFrames - 1) * kHop, 2);
  ComplexMatrix whole = stft_or_die(y, kNfft, kHop, false);
  ASSERT_EQ(whole.cols, kFrames);
  for (size_t first = 0; first < kFrames; first += kSlice) {
    // Uncentred frame t starts at t · hop, so this piece holds exactly frames first to first + 9.
    std::span<const float> piece(y.data() + first * kHop,
                                 kNfft + (kSlice - 1) * kHop);
    ComplexMatrix part = stft_or_die(piece, kNfft, kHop, false);
    ASSERT_EQ(part.cols, kSlice);
    for (size_t k = 0; k < whole.rows; ++k) {
      for (size_t t = 0; t < kSlice; ++t) {
        ASSERT_EQ(part.at(k, t), whole.at(k, first + t)) << k << " " << t;
      }
    }
  }
}

TEST(Stft, FillWritesEveryElementOfTheCallersBuffer) {
  // Sequential (5 frames) and parallel (77 frames, not a whole number of
  // blocks) fills over a buffer of NaNs, which must not survive.
  for (size_t length : {2048u, 40000u}) {
    std::vector<float> y = random_signal(length, 7);
    Result<StftPlan> plan =
        plan_stft(y, 2048, std::nullopt, std::nullopt, kHann, true,
                  PadMode::kReflect);
    ASSERT_TRUE(plan.ok());
    // The buffer holds bins × frames elements prefilled with NaN, so any element fill_stft skips
    // fails the comparison with stft.
    std::vector<Complex> out(plan.value().bins() * plan.value().n_frames,
                             Complex(std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(fill_stft(plan.value(), out).ok());
    EXPECT_EQ(out, stft_or_die(y, 2048, std::nullopt, true, PadMode::kReflect)
                       .data)
        << length;
  }
}

TEST(Stft, FillRefusesABufferOfAnotherSize) {
  std::vector<float> y = random_signal(4096, 8);
  Result<StftPlan> plan = plan_stft(y, 2048, std::nullopt, std::nullopt, kHann,
                                    true, PadMode::kZero);
  ASSERT_TRUE(plan.ok());
  std::vector<Complex> out(plan.value().bins() * plan.value().n_frames - 1);
  // A buffer one element short is a fault, not a parameter error.
  EXPECT_TRUE(fill_stft(plan.value(), out).is_fault());
}

TEST(Istft, FillWritesEverySampleOfTheCallersBuffer) {
  // Sequential (5 frames) and parallel (586 frames, segments and a head
  // between them) fills over a buffer of NaNs, which must not survive; a
  // length that cuts the signal short.
  for (size_t length : {2048u, 300000u}) {
    const Matrix<Complex> s =
        stft_or_die(random_signal(length, 9), 2048, std::nullopt, true,
                    PadMode::kZero);
    // Each signal is inverted at its default length and again cut to a third of the input length.
    for (std::optional<size_t> kept : {std::optional<size_t>(),
                                       std::optional<size_t>(length / 3)}) {
      Result<IstftPlan> plan =
          plan_istft(s, std::nullopt, std::nullopt, kHann, true, kept);
      ASSERT_TRUE(plan.ok());
      // The buffer is exactly the planned length, NaN-filled to expose skipped samples.
      std::vector<float> out(plan.value().length,
                             std::numeric_limits<float>::quiet_NaN());
      ASSERT_TRUE(fill_istft(plan.value(), s, out).ok());
      Result<std::vector<float>> whole =
          istft(s, std::nullopt, std::nullopt, kHann, true, kept);
      ASSERT_TRUE(whole.ok());
      EXPECT_EQ(out, whole.value()) << length;
    }
  }
}

TEST(Istft, FillRefusesABufferOfAnotherSize) {
  const Matrix<Complex> s = stft_or_die(random_signal(4096, 10), 2048,
                                        std::nullopt, true, PadMode::kZero);
  Result<IstftPlan> plan =
      plan_istft(s, std::nullopt, std::nullopt, kHann, true, std::nullopt);
  ASSERT_TRUE(plan.ok());
  std::vector<float> out(plan.value().length + 1);
  // One sample too many is a fault as well.
  EXPECT_TRUE(fill_istft(plan.value(), s, out).is_fault());
}

TEST(Stft, Errors) {
  std::vector<float> with_nan(20, 0.0f);
  with_nan[7] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> with_inf(20, 0.0f);
  with_inf[3] = std::numeric_limits<float>::infinity();
  with_inf[5] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> with_neg_inf(20, 0.0f);
  with_neg_inf[0] = -std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> y;
    size_t n_fft;
    std::optional<size_t> hop, win;
    WindowSpec window;
    bool center;
    const char* message;
  };
  // In order: an uncentred 512-point frame needs 512 samples; the lowest non-finite index is
  // reported, so index 3 wins over the NaN at 5; win_length 3 with no hop leaves a hop of 3 / 4 =
  // 0 in integer division; a 32-sample window cannot be centred in 16 points; an unknown window
  // name is echoed back.
  const Case kCases[] = {
      {std::vector<float>(511),
       512,
       {},
       {},
       kHann,
       false,
       "Insufficient data: need at least 512 samples, got 511"},
      {with_nan,
       16,
       {},
       {},
       kHann,
       true,
       "Audio validation failed: non-finite value at index 7: NaN"},
      {with_inf,
       16,
       {},
       {},
       kHann,
       true,
       "Audio validation failed: non-finite value at index 3: inf"},
      {with_neg_inf,
       16,
       {},
       {},
       kHann,
       true,
       "Audio validation failed: non-finite value at index 0: -inf"},
      {{},
       16,
       {},
       {},
       kHann,
       true,
       "Audio validation failed: audio buffer is empty"},
      {std::vector<float>(100),
       16,
       0,
       {},
       kHann,
       true,
       "Invalid parameter `hop_length`: must be > 0"},
      {std::vector<float>(100),
       16,
       {},
       3,
       kHann,
       true,
       "Invalid parameter `hop_length`: must be > 0"},
      {std::vector<float>(100),
       16,
       {},
       32,
       kHann,
       true,
       "Invalid parameter `size`: target size 16 < input length 32"},
      {std::vector<float>(100),
       16,
       {},
       {},
       NamedWindow{"hann2"},
       true,
       "Invalid parameter `window`: unknown window function: 'hann2'"},
  };
  for (const Case& c : kCases) {
    Result<ComplexMatrix> s =
        stft(c.y, c.n_fft, c.hop, c.win, c.window, c.center, PadMode::kZero);
    ASSERT_TRUE(s.is_error()) << c.message;
    EXPECT_EQ(s.error().message(), c.message);
  }
}

TEST(Stft, PadModeNames) {
  struct Case {
    const char* text;
    PadMode mode;
  };
  // Names match without regard to case; constant, zero, symmetric and linear_ramp all select zero
  // padding, and wrap is refused with the name echoed.
  const Case kCases[] = {
      {"constant", PadMode::kZero},  {"zero", PadMode::kZero},
      {"symmetric", PadMode::kZero}, {"Linear_Ramp", PadMode::kZero},
      {"edge", PadMode::kEdge},      {"REFLECT", PadMode::kReflect},
  };
  for (const Case& c : kCases) {
    Result<PadMode> mode = parse_pad_mode(c.text);
    ASSERT_TRUE(mode.ok()) << c.text;
    EXPECT_EQ(mode.value(), c.mode) << c.text;
  }
  Result<PadMode> wrap = parse_pad_mode("Wrap");
  ASSERT_TRUE(wrap.is_error());
  EXPECT_EQ(wrap.error().message(),
            "Invalid parameter `pad_mode`: unsupported pad mode: 'Wrap'");
}

// Inverts with the default window length; on failure the test is marked failed and an empty vector
// comes back.
std::vector<float> istft_or_die(const ComplexMatrix& s,
                                std::optional<size_t> hop, bool center,
                                std::optional<size_t> length,
                                const WindowSpec& window = kHann) {
  Result<std::vector<float>> y =
      istft(s, hop, std::nullopt, window, center, length);
  EXPECT_TRUE(y.ok()) << (y.is_error() ? y.error().message() : "fault");
  return y.ok() ? y.value() : std::vector<float>{};
}

void expect_reconstructs(const std::vector<float>& got,
                         const std::vector<float>& y, size_t from, size_t to) {
  // Stops the case at the first sample off by more than 1e-5, within [from, to).
  for (size_t i = from; i < to; ++i) ASSERT_NEAR(got[i], y[i], 1e-5) << i;
}

TEST(Istft, RoundTripWithDefaults) {
  std::vector<float> y = random_signal(5000, 3);
  ComplexMatrix s = stft_or_die(y, 2048, std::nullopt);
  std::vector<float> back = istft_or_die(s, std::nullopt, true, std::nullopt);
  // 5000 samples give 1 + 5000 / 512 = 10 frames in integer division, and without a length the
  // centred inverse keeps 512 · 9 = 4608 samples; asking for 5000 gives them all back.
  ASSERT_EQ(back.size(), 512u * (5000 / 512));
  expect_reconstructs(back, y, 0, back.size());

  std::vector<float> exact = istft_or_die(s, std::nullopt, true, 5000);
  ASSERT_EQ(exact.size(), 5000u);
  expect_reconstructs(exact, y, 0, exact.size());
}

TEST(Istft, LengthNeverPadsBeyondTheOverlapAdd) {
  ComplexMatrix s = stft_or_die(random_signal(5000, 4), 2048, std::nullopt);
  // 10 frames cover 512 · 9 + 2048 = 6656 samples.
  size_t covered = 512 * (s.cols - 1) + 2048;
  // A huge length never pads: centred it yields 6656 − 1024 = 5632, uncentred all 6656; a small
  // length cuts, and 0 gives nothing.
  EXPECT_EQ(istft_or_die(s, std::nullopt, true, 1000000).size(),
            covered - 1024);
  EXPECT_EQ(istft_or_die(s, std::nullopt, false, 1000000).size(), covered);
  EXPECT_EQ(istft_or_die(s, std::nullopt, false, 100).size(), 100u);
  EXPECT_TRUE(istft_or_die(s, std::nullopt, true, 0).empty());
}

TEST(Istft, RoundTripWithoutCentring) {
  // Away from the first and last frame the window sums cover every sample.
  std::vector<float> y = random_signal(4096, 5);
  ComplexMatrix s = stft_or_die(y, 1024, 256, false);
  std::vector<float> back = istft_or_die(s, 256, false, std::nullopt);
  ASSERT_EQ(back.size(), y.size());
  // 13 uncentred frames cover 256 · 12 + 1024 = 4096 samples, so the output matches the input
  // length.
  expect_reconstructs(back, y, 256, 4096 - 256);
}

TEST(Istft, ParallelFramesMatchSequentialBitForBit) {
  // Frames that do not overlap make the output of 600 frames (parallel, over
  // several batches) the concatenation of slices of 8 frames (sequential).
  constexpr size_t kNfft = 256, kFrames = 600, kSlice = 8;
  const WindowSpec ones = NamedWindow{"ones"};
  std::vector<float> y = random_signal(kNfft * kFrames, 6);
  // With hop equal to n_fft and a window of ones each output sample comes from a single frame, so
  // a slice of 8 frames starting at frame first lands at sample first · 256.
  ComplexMatrix s = stft_or_die(y, kNfft, kNfft, false, PadMode::kZero, ones);
  ASSERT_EQ(s.cols, kFrames);
  std::vector<float> whole = istft_or_die(s, kNfft, false, std::nullopt, ones);
  ASSERT_EQ(whole.size(), y.size());
  for (size_t first = 0; first < kFrames; first += kSlice) {
    ComplexMatrix slice = ComplexMatrix::zeros(s.rows, kSlice);
    for (size_t k = 0; k < s.rows; ++k) {
      for (size_t t = 0; t < kSlice; ++t) slice.at(k, t) = s.at(k, first + t);
    }
    std::vector<float> part =
        istft_or_die(slice, kNfft, false, std::nullopt, ones);
    for (size_t i = 0; i < part.size(); ++i) {
      ASSERT_EQ(part[i], whole[first * kNfft + i]) << first << " " << i;
    }
  }
}

TEST(Istft, ImaginaryPartsOfTheRealBinsAreIgnored) {
  // With 5 frames on the calling thread, with 100 and 200 on the pool.
  for (size_t frames : {5u, 100u, 200u}) {
    // A signal of 512 · (frames − 1) samples gives exactly frames centred frames; rows 0 and 1024
    // are the DC and Nyquist bins, whose imaginary parts are disturbed on every third frame.
    std::vector<float> y = random_signal(512 * (frames - 1), 11);
    ComplexMatrix s = stft_or_die(y, 2048, std::nullopt);
    ASSERT_EQ(s.cols, frames);
    ComplexMatrix noisy = s;
    for (size_t t = 0; t < frames; t += 3) {
      noisy.at(0, t) += Complex(0.0f, 1.0f);
      noisy.at(1024, frames - 1 - t) += Complex(0.0f, -2.5f);
    }
    EXPECT_EQ(istft_or_die(noisy, std::nullopt, true, std::nullopt),
              istft_or_die(s, std::nullopt, true, std::nullopt))
        << frames;
  }
}

TEST(Istft, OfLengthInvertsAnOddTransform) {
  // 15 points give 8 bins, which istft alone reads as a 14-point transform.
  std::vector<float> y = random_signal(300, 12);
  ComplexMatrix s = stft_or_die(y, 15, 4);
  ASSERT_EQ(s.rows, 8u);
  // istft_of_length takes n_fft 15 and hop 4 explicitly, and asks for the input's 300 samples.
  Result<std::vector<float>> back = istft_of_length(
      s, 15, 4, std::nullopt, kHann, true, y.size());
  ASSERT_TRUE(back.ok()) << back.error().message();
  ASSERT_EQ(back.value().size(), y.size());
  // The first and last samples lie where the window sums are tiny.
  expect_reconstructs(back.value(), y, 8, y.size() - 8);

  Result<std::vector<float>> wrong = istft_of_length(
      s, 16, 4, std::nullopt, kHann, true, std::nullopt);
  ASSERT_TRUE(wrong.is_error());
  // n_fft 16 needs 16 / 2 + 1 = 9 bins, so 8 is a shape mismatch.
  EXPECT_EQ(wrong.error().message(),
            "Shape mismatch: expected 9 bins, got 8 bins");
}

TEST(Istft, RejectsDegenerateSpectrograms) {
  struct Case {
    size_t bins, frames;
    const char* message;
  };
  // No frames, and fewer than 2 bins (1 or 0), are each refused with their own message.
  const Case kCases[] = {
      {1025, 0,
       "Invalid parameter `stft_matrix`: must have at least one frame"},
      {1, 4,
       "Invalid parameter `stft_matrix`: must have at least 2 frequency bins"},
      {0, 4,
       "Invalid parameter `stft_matrix`: must have at least 2 frequency bins"},
  };
  for (const Case& c : kCases) {
    ComplexMatrix s = ComplexMatrix::zeros(c.bins, c.frames);
    Result<std::vector<float>> y =
        istft(s, std::nullopt, std::nullopt, kHann, true, std::nullopt);
    ASSERT_TRUE(y.is_error());
    EXPECT_EQ(y.error().message(), c.message);
  }
}

TEST(Spectrogram, PowerOfGivenSpectrum) {
  struct Case {
    float power;
    float expected;
  };
  const Case kCases[] = {{2.0f, 25.0f}, {1.0f, 5.0f}, {0.5f, std::sqrt(5.0f)}};
  // |3 + 4i| = 5, so power 2 gives 25, 1 gives 5 and 0.5 gives √5; the zero element stays 0 at
  // every power.
  ComplexMatrix s{1, 2, {{3.0f, 4.0f}, {0.0f, 0.0f}}};
  for (const Case& c : kCases) {
    Result<Matrix<float>> p =
        spectrogram(std::nullopt, s.view(), 2048, 512, kHann, c.power);
    ASSERT_TRUE(p.ok());
    EXPECT_NEAR(p.value().data[0], c.expected, 1e-6) << c.power;
    EXPECT_EQ(p.value().data[1], 0.0f);
  }
}

TEST(Spectrogram, FromSignalIsPowerOfCentredStft) {
  std::vector<float> y = random_signal(20000, 7);  // 79 frames: parallel
  ComplexMatrix s = stft_or_die(y, 512, 256);
  Result<Matrix<float>> from_y = spectrogram(
      std::span<const float>(y), std::nullopt, 512, 256, kHann, 2.0f);
  Result<Matrix<float>> from_s =
      spectrogram(std::nullopt, s.view(), 512, 256, kHann, 2.0f);
  ASSERT_TRUE(from_y.ok() && from_s.ok());
  // 512 / 2 + 1 = 257 bins; both routes must give identical power values.
  EXPECT_EQ(from_y.value().rows, 257u);
  EXPECT_EQ(from_y.value().data, from_s.value().data);
}

// Blocks arrive from several threads in any order; each frame is written
// where the stored spectrogram has it and compared bitwise.
TEST(Spectrogram, StreamedBlocksAreTheStoredSpectrogram) {
  const std::vector<float> y = random_signal(40000, 9);
  for (float power : {2.0f, 1.0f, 1.5f}) {
    Result<Matrix<float>> stored = spectrogram(
        std::span<const float>(y), std::nullopt, 1024, 256, kHann, power);
    Result<StftPlan> plan =
        plan_spectrogram(std::span<const float>(y), 1024, 256, kHann);
    ASSERT_TRUE(stored.ok() && plan.ok());
    Matrix<float> streamed = Matrix<float>::zeros(513, plan.value().n_frames);
    std::vector<int> visits(streamed.cols, 0);
    // The callback gets the first frame index, a frame count and rows laid out bin by bin with
    // count values each, read as rows[k · count + f]; visits checks each frame arrives exactly
    // once, and memcmp that the bits equal the stored spectrogram's, at powers 2, 1 and 1.5.
    ASSERT_TRUE(stream_spectrogram(
                    plan.value(), power,
                    [&](size_t first, size_t count, const float* rows) {
                      for (size_t k = 0; k < streamed.rows; ++k) {
                        for (size_t f = 0; f < count; ++f) {
                          streamed.at(k, first + f) = rows[k * count + f];
                        }
                      }
                      for (size_t f = 0; f < count; ++f) ++visits[first + f];
                    })
                    .ok());
    EXPECT_EQ(std::vector<int>(streamed.cols, 1), visits);
    ASSERT_EQ(stored.value().cols, streamed.cols);
    EXPECT_EQ(0, std::memcmp(stored.value().data.data(), streamed.data.data(),
                             streamed.data.size() * sizeof(float)))
        << "power " << power;
  }
}

TEST(Spectrogram, Errors) {
  std::vector<float> y(10);
  Result<Matrix<float>> neither =
      spectrogram(std::nullopt, std::nullopt, 16, 4, kHann, 2.0f);
  ASSERT_TRUE(neither.is_error());
  EXPECT_EQ(neither.error().message(),
            "Invalid parameter `y/S`: either y or S must be provided");
  Result<Matrix<float>> short_y = spectrogram(
      std::span<const float>(y.data(), 0), std::nullopt, 5, 1, kHann, 2.0f);
  ASSERT_TRUE(short_y.is_error());
  EXPECT_EQ(short_y.error().message(),
            "Insufficient data: need at least 5 samples, got 4");
  Result<Matrix<float>> zero_hop =
      spectrogram(std::span<const float>(y), std::nullopt, 4, 0, kHann, 2.0f);
  ASSERT_TRUE(zero_hop.is_error());
  // A zero hop is refused naming hop_length.
  EXPECT_EQ(zero_hop.error().param(), "hop_length");
}

// Wraps values as a 1 × n matrix.
Matrix<float> row(std::vector<float> values) {
  return {1, values.size(), std::move(values)};
}

TEST(Decibels, PowerToDb) {
  struct Case {
    std::vector<float> in;
    bool clip;
    float ref, amin, top_db;
    std::vector<float> expected;
  };
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  // Clipping at 80 dB below the peak floors 0 to −80; without clipping 0 falls to 10 ·
  // log10(1e-10) = −100; ref 10 turns 100 into 10 and 1 into −10; an unclipped NaN input comes out
  // −100; and 1e-3, at −30, is clipped to −20 by top_db 20 while amin is NaN.
  const Case kCases[] = {
      {{1, 0}, true, 1, 1e-10f, 80, {0, -80}},
      {{1, 0}, false, 1, 1e-10f, 0, {0, -100}},
      {{100, 1}, true, 10, 1e-10f, 80, {10, -10}},
      {{kNan, 1}, false, 1, 1e-10f, 80, {-100, 0}},
      {{1, 1e-3f}, true, 1, kNan, 20, {0, -20}},
  };
  for (const Case& c : kCases) {
    Matrix<float> db = power_to_db(row(c.in), c.clip, c.ref, c.amin, c.top_db);
    for (size_t i = 0; i < c.in.size(); ++i) {
      EXPECT_NEAR(db.data[i], c.expected[i], 1e-4) << i;
    }
  }
}

TEST(Decibels, AmplitudeToDb) {
  struct Case {
    std::vector<float> in;
    float top_db;
    std::vector<float> expected;
  };
  // Amplitudes use 20 · log10: 0.1 gives −20, and amin 1e-5 sets the floor −100, which a negative
  // input also reaches; top_db 80 clips 0 to −80, while top_db 0 or −5 leaves −100.
  const Case kCases[] = {
      {{1, 0.1f}, 80, {0, -20}}, {{-1}, 80, {-100}},
      {{1, 0}, 80, {0, -80}},    {{1, 0}, 0, {0, -100}},
      {{1, 0}, -5, {0, -100}},
  };
  for (const Case& c : kCases) {
    Matrix<float> db = amplitude_to_db(row(c.in), 1.0f, 1e-5f, c.top_db);
    for (size_t i = 0; i < c.in.size(); ++i) {
      EXPECT_NEAR(db.data[i], c.expected[i], 1e-4) << i;
    }
  }
}

TEST(Decibels, InverseConversions) {
  // db_to_power scales ref by 10^(dB / 10): 10 dB of 2 is 20 and −10 dB is 0.2; db_to_amplitude
  // uses 10^(dB / 20), so 20 dB is 10 and −40 dB is 0.01.
  Matrix<float> power = db_to_power(row({10, -10, 0}), 2.0f);
  EXPECT_NEAR(power.data[0], 20.0f, 1e-5);
  EXPECT_NEAR(power.data[1], 0.2f, 1e-7);
  EXPECT_EQ(power.data[2], 2.0f);
  Matrix<float> amplitude = db_to_amplitude(row({20, -40}), 1.0f);
  EXPECT_NEAR(amplitude.data[0], 10.0f, 1e-5);
  EXPECT_NEAR(amplitude.data[1], 0.01f, 1e-8);

  Matrix<float> x = row({3.5f, 1e-3f, 0.25f});
  // A round trip with no clipping returns each value to within a relative 1e-5.
  Matrix<float> back = db_to_power(power_to_db(x, false, 1, 1e-10f, 0), 1);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(back.data[i], x.data[i], x.data[i] * 1e-5);
}

TEST(Magphase, SplitsMagnitudeAndUnitPhase) {
  struct Case {
    Complex d;
    float power;
    float magnitude;
    Complex phase;
  };
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  // Zero gets magnitude 0 and phase 1; power 2 squares only the magnitude, 5 to 25, while the
  // phase stays (0.6, 0.8).
  const Case kCases[] = {
      {{0, 0}, 1, 0, {1, 0}},
      {{3, 4}, 1, 5, {0.6f, 0.8f}},
      {{3, 4}, 2, 25, {0.6f, 0.8f}},
      {{-2, 0}, 1, 2, {-1, 0}},
  };
  for (const Case& c : kCases) {
    MagPhase mp = magphase(ComplexMatrix{1, 1, {c.d}}, c.power);
    EXPECT_NEAR(mp.magnitude.data[0], c.magnitude, 1e-5);
    EXPECT_NEAR(std::abs(mp.phase.data[0] - c.phase), 0.0f, 1e-6);
  }
  // A NaN component makes the magnitude NaN while the phase falls back to 1.
  MagPhase nan = magphase(ComplexMatrix{1, 1, {{kNan, 1}}}, 1);
  EXPECT_TRUE(std::isnan(nan.magnitude.data[0]));
  EXPECT_EQ(nan.phase.data[0], Complex(1, 0));
}

}  // namespace
}  // namespace kivolt
