/*
 * Resamples one channel at a fixed rational ratio in the frequency domain. create reduces the
 * rates by their gcd, stretches them to chunks of about 1024 input samples and stores the spectrum
 * of a windowed-sinc low-pass. transform zero-pads a chunk to twice its length, multiplies its
 * spectrum by the filter over the bins both rates share, and inverse-transforms at twice the
 * output chunk. overlap_add joins the first half of each result to the second half of the one
 * before. process keeps that half in overlap_ across calls, while process_chunks and process_whole
 * hand slices of chunks to the worker pool through run.
 */
#include "core/audio/fft_resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "util/constants.h"
#include "util/largest_magnitude.h"
#include "util/size_limit.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

constexpr float kNominalChunk = 1024.0f;
// Parts of a run of whole chunks that the worker pool shares out; each costs
// one transform more.
constexpr size_t kParts = 16;
// Four-term Blackman-Harris window coefficients.
constexpr double kBlackmanHarris[] = {0.35875, 0.48829, 0.14128, 0.01168};

// Relative cutoff that keeps the transition band of an N-point filter below
// Nyquist.
float cutoff_for_length(size_t n) {
  const float nf = static_cast<float>(n);
  // The value rises towards 1 as n grows; n = 1024 gives about 0.987.
  return 1.0f / (1.0f + 13.745203f / nf + 121.73533f / (nf * nf) +
                 5964.163f / (nf * nf * nf));
}

float sinc(float x) {
  // The centre tap would otherwise be 0/0.
  if (x == 0.0f) return 1.0f;
  const float px = kPi * x;
  return std::sin(px) / px;
}

std::vector<float> squared_blackman_harris(size_t n) {
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) {
    // The phase is computed in double before the window value is narrowed to float.
    const double t = kTwoPiDouble * static_cast<double>(i) / static_cast<double>(n);
    const float v = static_cast<float>(
        kBlackmanHarris[0] - kBlackmanHarris[1] * std::cos(t) +
        kBlackmanHarris[2] * std::cos(2.0 * t) -
        kBlackmanHarris[3] * std::cos(3.0 * t));
    w[i] = v * v;
  }
  return w;
}

// out[j] = time_out[j] + tail[j], the first half of a chunk's transform
// plus the second half of the previous chunk's, for j < n_out; then tail
// takes this chunk's second half.
void overlap_add(const float* time_out, size_t n_out, float* tail,
                 float* out) {
  // tail[j] is read before it is overwritten, so one tail buffer carries the state from each chunk
  // into the next.
  for (size_t j = 0; j < n_out; ++j) {
    out[j] = time_out[j] + tail[j];
    tail[j] = time_out[n_out + j];
  }
}

}  // namespace

Result<FftResampler> FftResampler::create(uint32_t in_rate,
                                          uint32_t out_rate) {
  if (in_rate == 0 || out_rate == 0) {
    return KivoltError::fft("resampler init: sample rates must be non-zero");
  }
  // 44100 Hz to 48000 Hz: gcd 300 gives steps 147 and 160, and multiplier ceil(1024 / 147) = 7
  // gives chunks of 1029 in and 1120 out. 44100 Hz to 22050 Hz gives 1024 and 512.
  const uint64_t g = std::gcd(in_rate, out_rate);
  const uint64_t in_step = in_rate / g;
  const uint64_t out_step = out_rate / g;
  const auto multiplier = static_cast<uint64_t>(
      std::ceil(kNominalChunk / static_cast<float>(in_step)));
  if (multiplier * in_step > kMaxChunk || multiplier * out_step > kMaxChunk) {
    return KivoltError::invalid_parameter(
        multiplier * in_step > kMaxChunk ? "orig_sr" : "target_sr",
        "rates " + std::to_string(in_rate) + " Hz to " +
            std::to_string(out_rate) + " Hz need resampler chunks of more "
            "than " + std::to_string(kMaxChunk) + " samples");
  }
  FftResampler r(multiplier * in_step, multiplier * out_step);
  const size_t n_in = r.n_in_;
  const size_t n_out = r.n_out_;

  // When downsampling, the cutoff shrinks by n_out / n_in so the pass band ends below the output's
  // Nyquist; 1024 to 512 keeps about half of cutoff_for_length(512).
  const float cutoff =
      n_out < n_in ? cutoff_for_length(n_out) * static_cast<float>(n_out) /
                         static_cast<float>(n_in)
                   : cutoff_for_length(n_in);
  const std::vector<float> window = squared_blackman_harris(n_in);
  FftVector<float> taps(2 * n_in, 0.0f);
  // The taps are centred on sample n_in / 2 of the first half. The second half of taps stays zero,
  // which is the padding of the 2 n_in-point transform.
  const auto centre = static_cast<float>(n_in / 2);
  float sum = 0.0f;
  for (size_t i = 0; i < n_in; ++i) {
    taps[i] = sinc((static_cast<float>(i) - centre) * cutoff) * window[i];
    sum += taps[i];
  }
  const float scale = static_cast<float>(2 * n_in);
  // Dividing by the sum gives unit gain at DC. The further 1 / (2 n_in) factor is folded into the
  // stored spectrum, so transform applies no separate scaling.
  for (size_t i = 0; i < n_in; ++i) taps[i] = taps[i] / sum / scale;
  r.filter_spectrum_.resize(n_in + 1);
  KV_TRY(rfft(taps, r.filter_spectrum_));

  // With n_in 1029 and n_out 1120, the bound is the float maximum divided by 8960. scale_exponent
  // compares each chunk's peak with it.
  r.safe_peak_ = std::numeric_limits<float>::max() /
                 (8.0f * static_cast<float>(std::max(n_in, n_out)));
  // The tail starts at zero, as if silence came before the first chunk.
  r.overlap_.assign(n_out, 0.0f);
  r.scratch_ = r.make_scratch();
  r.time_out_.resize(2 * n_out);
  return r;
}

FftResampler::Scratch FftResampler::make_scratch() const {
  return {FftVector<float>(2 * n_in_),
          FftVector<std::complex<float>>(n_in_ + 1),
          FftVector<std::complex<float>>(n_out_ + 1)};
}

Status FftResampler::transform(std::span<const float> input,
                               Scratch& scratch,
                               std::span<float> time_out) const {
  const int exponent = scale_exponent(input);
  if (exponent == 0) {
    std::copy(input.begin(), input.end(), scratch.time_in.begin());
  } else {
    std::transform(input.begin(), input.end(), scratch.time_in.begin(),
                   [&](float x) { return std::ldexp(x, -exponent); });
  }
  // The second half stays zero from the scratch's making: the transform
  // leaves its input as it is.
  std::fill(scratch.time_in.begin() + static_cast<ptrdiff_t>(input.size()),
            scratch.time_in.begin() + static_cast<ptrdiff_t>(n_in_), 0.0f);
  if (Status s = rfft(scratch.time_in, scratch.spectrum_in); !s.ok()) {
    return KivoltError::fft("resample: " + s.error().message());
  }
  // 1024 in and 512 out keeps bins 0 to 512. When upsampling, every bin above n_in is zeroed, so
  // the added band is empty.
  const size_t shared_bins = std::min(n_in_, n_out_) + 1;
  for (size_t k = 0; k < shared_bins; ++k) {
    scratch.spectrum_out[k] = scratch.spectrum_in[k] * filter_spectrum_[k];
  }
  std::fill(scratch.spectrum_out.begin() + static_cast<ptrdiff_t>(shared_bins),
            scratch.spectrum_out.end(), std::complex<float>(0.0f, 0.0f));
  if (Status s = irfft(scratch.spectrum_out, time_out); !s.ok()) {
    return KivoltError::fft("resample: " + s.error().message());
  }
  if (exponent != 0) {
    // Multiplying back by the same power of two restores the input's level.
    for (float& v : time_out) v = std::ldexp(v, exponent);
  }
  return ok_status();
}

Status FftResampler::process(std::span<const float> input,
                             std::vector<float>& output) {
  if (input.size() > n_in_) {
    return KivoltError::fft("resampler input buffer: expected at most " +
                            std::to_string(n_in_) + " samples, got " +
                            std::to_string(input.size()));
  }
  KV_TRY(transform(input, scratch_, time_out_));
  const size_t at = output.size();
  output.resize(at + n_out_);
  overlap_add(time_out_.data(), n_out_, overlap_.data(), output.data() + at);
  return ok_status();
}

Status FftResampler::process_chunks(std::span<const float> input,
                                    std::vector<float>& output) {
  if (input.size() % n_in_ != 0) {
    return InternalFault{"resampler: input of no whole number of chunks"};
  }
  const size_t chunks = input.size() / n_in_;
  const size_t at = output.size();
  output.resize(at + chunks * n_out_);
  // run writes the final tail here, and overlap_ takes it only once run has succeeded; a failed
  // call leaves overlap_ as it was.
  std::vector<float> last_tail(n_out_);
  KV_TRY(run(input, overlap_, 0,
             std::span<float>(output).subspan(at, chunks * n_out_),
             &last_tail));
  overlap_ = std::move(last_tail);
  return ok_status();
}

Status FftResampler::process_whole(std::span<const float> input,
                                   std::span<float> out) const {
  const std::vector<float> silence(n_out_, 0.0f);
  // Starting from a silent tail at output sample delay() drops the delay. Chunks past the input's
  // end are empty spans that transform pads with zeros, so out may reach beyond the input.
  return run(input, silence, delay(), out, nullptr);
}

Status FftResampler::run(std::span<const float> input,
                         std::span<const float> tail, size_t from,
                         std::span<float> out,
                         std::vector<float>* last_tail) const {
  // With n_out 512, from 256 and 1000 samples wanted: end_sample is 1256, the first chunk is 0,
  // and ceil(1256 / 512) = 3 chunks.
  const size_t end_sample = from + out.size();
  const size_t first = from / n_out_;
  const size_t chunks = (end_sample + n_out_ - 1) / n_out_ - first;
  // Chunk c of the input, shorter or empty past its end.
  const auto chunk = [&](size_t c) {
    // begin is clamped so that chunks past the end give empty spans rather than out-of-range ones.
    const size_t begin = std::min(input.size(), c * n_in_);
    return input.subspan(begin, std::min(n_in_, input.size() - begin));
  };
  const size_t parts = std::min(chunks, kParts);
  return parallel_for_status(parts, [&](size_t first_part,
                                        size_t end_part) -> Status {
    // Integer division spreads the chunks evenly: 40 chunks in 16 parts give parts of 2 or 3
    // chunks.
    const size_t begin = first + first_part * chunks / parts;
    const size_t end = first + end_part * chunks / parts;
    Scratch scratch = make_scratch();
    FftVector<float> time_out(2 * n_out_);
    std::vector<float> carried(tail.begin(), tail.end());
    // A part that does not start at chunk 0 rebuilds the tail of the chunk before it. Only a part
    // starting at chunk 0 uses the caller's tail.
    if (begin > 0) {
      KV_TRY(transform(chunk(begin - 1), scratch, time_out));
      std::copy(time_out.begin() + static_cast<ptrdiff_t>(n_out_),
                time_out.end(), carried.begin());
    }
    // Chunks that fall in part outside the wanted samples go through a
    // chunk of their own first.
    std::vector<float> partial;
    for (size_t c = begin; c < end; ++c) {
      KV_TRY(transform(chunk(c), scratch, time_out));
      const size_t at = c * n_out_;
      if (at >= from && at + n_out_ <= end_sample) {
        overlap_add(time_out.data(), n_out_, carried.data(),
                    out.data() + (at - from));
        continue;
      }
      partial.resize(n_out_);
      overlap_add(time_out.data(), n_out_, carried.data(), partial.data());
      // For from 256 and chunk 0 at sample 0: lo is 256 and hi is 512, so partial[256, 512) goes
      // to out[0, 256).
      const size_t lo = std::max(at, from);
      const size_t hi = std::min(at + n_out_, end_sample);
      std::copy(partial.begin() + static_cast<ptrdiff_t>(lo - at),
                partial.begin() + static_cast<ptrdiff_t>(hi - at),
                out.begin() + static_cast<ptrdiff_t>(lo - from));
    }
    // Only the part that ends at the last chunk writes last_tail, so no two workers write it.
    if (end == first + chunks && last_tail != nullptr) {
      *last_tail = std::move(carried);
    }
    return ok_status();
  });
}

int FftResampler::scale_exponent(std::span<const float> input) const {
  const float peak = largest_magnitude(input);
  if (peak <= safe_peak_) return 0;
  // The scaled peak lies in [0.5, 1).
  return std::ilogb(peak) + 1;
}

Result<size_t> resampled_length(size_t n, uint32_t in_rate, uint32_t out_rate,
                                const FftResampler& resampler) {
  const double ratio =
      static_cast<double>(out_rate) / static_cast<double>(in_rate);
  // 1000 samples from 44100 Hz to 48000 Hz give ceil(1088.4) = 1089.
  const double wanted = std::ceil(static_cast<double>(n) * ratio);
  // The negated test also rejects NaN and infinity, which an in_rate of 0 produces.
  if (!(wanted < 0x1p53)) {
    return KivoltError::invalid_parameter("target_sr",
                                          "the output length overflows");
  }
  const auto length = static_cast<size_t>(wanted);
  // The resampler runs past the wanted samples by the delay and up to two
  // chunks.
  KV_TRY(checked_count(
      "target_sr",
      {length + resampler.delay() + 2 * resampler.output_chunk()},
      sizeof(float)));
  return length;
}

}  // namespace kivolt
