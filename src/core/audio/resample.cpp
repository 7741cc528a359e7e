#include "core/audio/resample.h"

#include <cmath>

#include "core/audio/fft_resampler.h"
#include "util/finite.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

// Weights of the odd offsets 1, 3, ..., 15 of the half-band low-pass; even
// offsets other than 0 have zero weight.
constexpr float kHalfBandCentre = 0.50080824f;
constexpr float kHalfBandOdd[] = {
    0.3156196f,   -0.09693834f,  0.049098965f,   -0.026785038f,
    0.014093889f, -0.006730092f, 0.0029373325f, -0.0017003973f,
};
constexpr size_t kHalfBandReach = 15;

float half_band_output(std::span<const float> x, size_t centre) {
  const size_t n = x.size();
  const auto at = [&](size_t i, bool in_range) { return in_range ? x[i] : 0.0f; };
  float acc = kHalfBandCentre * x[centre];
  for (size_t t = 0; t < std::size(kHalfBandOdd); ++t) {
    const size_t j = 2 * t + 1;
    const float pair = at(centre - j, centre >= j) + at(centre + j, centre + j < n);
    acc += kHalfBandOdd[t] * pair;
  }
  return acc;
}

}  // namespace

std::vector<float> decimate_half_band(std::span<const float> samples) {
  const size_t n = samples.size();
  std::vector<float> out(n / 2);
  const float* x = samples.data();
  for (size_t k = 0; k < out.size(); ++k) {
    const size_t c = 2 * k;
    if (c < kHalfBandReach || c + kHalfBandReach >= n) {
      out[k] = half_band_output(samples, c);
      continue;
    }
    float acc = kHalfBandCentre * x[c];
    for (size_t t = 0; t < std::size(kHalfBandOdd); ++t) {
      const size_t j = 2 * t + 1;
      acc += kHalfBandOdd[t] * (x[c - j] + x[c + j]);
    }
    out[k] = acc;
  }
  return out;
}

Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate) {
  if (in_rate == out_rate) {
    return std::vector<float>(samples.begin(), samples.end());
  }
  // A NaN would spread over a whole chunk of the FFT path and end in a
  // transform error about imaginary parts; name the sample instead.
  KV_TRY(check_finite_samples(samples));
  if (static_cast<uint64_t>(in_rate) == 2 * static_cast<uint64_t>(out_rate)) {
    return decimate_half_band(samples);
  }
  KV_ASSIGN_OR_RETURN(FftResampler resampler,
                      FftResampler::create(in_rate, out_rate));
  const size_t n = samples.size();
  const double ratio =
      static_cast<double>(out_rate) / static_cast<double>(in_rate);
  const double wanted = std::ceil(static_cast<double>(n) * ratio);
  const size_t delay = resampler.delay();
  const size_t n_in = resampler.input_chunk();
  const size_t n_out = resampler.output_chunk();
  // The output buffer holds the delay, the wanted samples and up to two
  // chunks of overrun; its size is checked before anything is reserved.
  if (!(wanted < 0x1p53)) {
    return KivoltError::invalid_parameter("target_sr",
                                          "the output length overflows");
  }
  const auto length = static_cast<size_t>(wanted);
  KV_TRY(checked_count("target_sr", {length + delay + 2 * n_out},
                       sizeof(float)));

  std::vector<float> out;
  out.reserve(((n + n_in - 1) / n_in + delay / n_out + length / n_out + 2) *
              n_out);
  size_t pos = 0;
  while (n - pos > n_in) {
    KV_TRY(resampler.process(samples.subspan(pos, n_in), out));
    pos += n_in;
  }
  if (pos < n) KV_TRY(resampler.process(samples.subspan(pos), out));
  while (out.size() < delay + length) KV_TRY(resampler.process({}, out));
  return std::vector<float>(out.begin() + static_cast<ptrdiff_t>(delay),
                            out.begin() + static_cast<ptrdiff_t>(delay + length));
}

}  // namespace kivolt
