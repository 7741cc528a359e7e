// FftResampler: a fixed-ratio synchronous resampler working in the frequency
// domain, chunk by chunk. Each call consumes exactly `input_chunk()` samples
// and produces `output_chunk()` samples, delayed by `delay()` output samples.
//
// Settings are fixed for every use: one channel, a nominal chunk of 1024 input
// samples, an anti-alias low-pass from a squared Blackman-Harris windowed sinc,
// and overlap-add of the doubled-length transforms.
//
// Thread safety: one instance per thread; transforms use the calling thread's
// FFT plans.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "core/fft.h"
#include "error/kivolt_error.h"

namespace kivolt {

class FftResampler {
 public:
  // Longest input or output chunk. A chunk of N samples costs transforms of
  // 2N points and about 40N bytes of buffers, so this keeps one resampler
  // under 200 MB. Every pair of rates within the decoders' accepted range
  // (at most 3072 kHz, and at least 1 kHz so that the chunk multiplier is at
  // most 1024 / (in / gcd)) stays below it; longer chunks only come from
  // rates that no audio stream has, such as 1 Hz to 22050 Hz.
  static constexpr size_t kMaxChunk = size_t{1} << 22;

  // Fft "resampler init: ..." when a rate is 0; InvalidParameter "orig_sr"
  // or "target_sr", the rate whose chunk it is, when the rates need chunks
  // longer than kMaxChunk samples (an argument mistake, not a fault of the
  // transform).
  static Result<FftResampler> create(uint32_t in_rate, uint32_t out_rate);

  size_t input_chunk() const { return n_in_; }
  size_t output_chunk() const { return n_out_; }
  // The resampler's inherent delay in output samples.
  size_t delay() const { return n_out_ / 2; }

  // Resamples one chunk of input_chunk() samples (a shorter `input` is padded
  // with zeros) and appends output_chunk() samples to `output`. Any finite
  // samples are taken: a chunk whose transforms would overflow float32 is
  // transformed scaled down by a power of two and scaled back, which gives
  // the same values the unscaled chain would compute without overflow.
  Status process(std::span<const float> input, std::vector<float>& output);

  // process() of each of the whole chunks that make up `input` (a multiple
  // of input_chunk() samples) in turn, with the same values; the chunks'
  // transforms run on the worker pool.
  Status process_chunks(std::span<const float> input,
                        std::vector<float>& output);

  // The output of a fresh resampler given the whole of `input` and then
  // zeros, from sample delay() on, into `out`: the process() values without
  // the delay, the input's last chunk padded with zeros. The chunks'
  // transforms run on the worker pool; the resampler's state is left as it
  // is.
  Status process_whole(std::span<const float> input,
                       std::span<float> out) const;

 private:
  // Buffers of one chunk's transforms.
  struct Scratch {
    FftVector<float> time_in;  // 2 n_in samples, the second half zeros
    FftVector<std::complex<float>> spectrum_in;   // n_in + 1 bins
    FftVector<std::complex<float>> spectrum_out;  // n_out + 1 bins
  };

  FftResampler(size_t n_in, size_t n_out) : n_in_(n_in), n_out_(n_out) {}

  Scratch make_scratch() const;

  // The power of two `input` is divided by before the transforms: 0 while
  // its peak is at most safe_peak_.
  int scale_exponent(std::span<const float> input) const;

  // The filtered, rate-changed chunk of `input` (at most n_in samples, the
  // rest zeros) into time_out (2 n_out samples, FFT-aligned), before the
  // overlap-add.
  Status transform(std::span<const float> input, Scratch& scratch,
                   std::span<float> time_out) const;

  // Samples [from, from + out.size()) of the overlap-added output of the
  // chunks of `input` (zeros past its end) into out, after a chunk whose
  // transform's second half was `tail`; the second half of the last
  // chunk's transform into last_tail when given. Parts of the chunks run on
  // the pool, each transforming the chunk before it again for the tail its
  // first chunk needs: one transform more per part instead of a pass over
  // the output in chunk order.
  Status run(std::span<const float> input, std::span<const float> tail,
             size_t from, std::span<float> out,
             std::vector<float>* last_tail) const;

  size_t n_in_;
  size_t n_out_;
  // The largest peak whose forward spectrum (a sum of up to n_in samples)
  // and inverse (of up to 2 n_out bins) stay within float32, with margin.
  float safe_peak_ = 0.0f;
  std::vector<std::complex<float>> filter_spectrum_;  // n_in + 1 bins
  std::vector<float> overlap_;                        // n_out samples
  Scratch scratch_;                                   // process()'s
  FftVector<float> time_out_;                         // 2 n_out samples
};

// ceil(n out_rate / in_rate), the output length of n samples through
// `resampler` (made for those rates), delay-compensated. InvalidParameter
// "target_sr" when that length overflows, or when the resampler's run up
// to it (the delay and up to two chunks more) would not fit in memory.
Result<size_t> resampled_length(size_t n, uint32_t in_rate, uint32_t out_rate,
                                const FftResampler& resampler);

}  // namespace kivolt
