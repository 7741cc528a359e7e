#include "tonal/estimates/log_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/audio/resample.h"

namespace kivolt {
namespace {

std::vector<float> tone(double hz, size_t n, uint32_t sr) {
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * i / sr));
  }
  return y;
}

TEST(SignalHalvings, PiecesHalveExactlyAsTheWholeSignal) {
  // Long enough to be halved in several pieces, odd in length.
  std::vector<float> y = tone(1234.5, (size_t{1} << 21) + 77, 22050);
  for (size_t i = 0; i < y.size(); i += 997) y[i] += 0.25f;
  SignalHalvings signal(y, 22050);
  auto halved = signal.halved(1);
  ASSERT_TRUE(halved.ok());
  auto whole = resample(y, 2, 1);
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(halved.value().size(), whole.value().size());
  EXPECT_TRUE(std::equal(whole.value().begin(), whole.value().end(),
                         halved.value().begin()));
}

TEST(LogSpectrum, BassToneStaysInItsBandWithoutTrebleFoldingIn) {
  // A2 (110 Hz) and a loud tone at 7 kHz: without an anti-alias filter
  // the treble tone would fold into the bass octaves.
  const uint32_t sr = 22050;
  std::vector<float> y = tone(110.0, 4 * sr, sr);
  const std::vector<float> high = tone(7000.0, y.size(), sr);
  for (size_t i = 0; i < y.size(); ++i) y[i] += 2.0f * high[i];
  SignalHalvings signal(y, sr);
  const LogSpectrumLayout layout{24, 6, 1, 0.0f, 3.0f};
  auto s = log_spectrum(signal, layout, 1024, 0.0, 4.0);
  ASSERT_TRUE(s.ok());
  const Matrix<float>& m = s.value().magnitude;
  ASSERT_EQ(m.rows, 72u);
  const size_t t = m.cols / 2;
  const size_t a2 = 45 - 24;
  for (size_t band = 0; band < 48; ++band) {
    if (band == a2) continue;
    EXPECT_LT(m.at(band, t), 0.1f * m.at(a2, t)) << "band " << band;
  }
  EXPECT_NEAR(log_spectrum_band_hz(layout, static_cast<double>(a2)), 110.0,
              1e-3);
}

}  // namespace
}  // namespace kivolt
