// ResampleStream: the sample-rate conversion of resample() for a signal that
// arrives block by block, so a decoder can convert as it goes and never hold
// the signal at its native rate. The samples it produces are exactly those
// resample() returns for the whole signal, however the signal is split:
// the half-band decimator keeps the 30 input samples around each output it
// still owes, the FFT resampler the input of its unfinished chunk.
//
// Errors come out of finish(), in the order resample() reports them, so that
// a caller that streams can still give a decoding error precedence. Finite
// samples up to the top of float32 convert without overflow: an output is
// infinite only when its value lies beyond float32.
//
// Thread safety: one instance per thread; transforms use the calling
// thread's FFT plans.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/fft_resampler.h"
#include "error/kivolt_error.h"

namespace kivolt {

class ResampleStream {
 public:
  ResampleStream(uint32_t in_rate, uint32_t out_rate);

  // Samples resample() returns for an input of n samples, or 0 when that
  // length is not representable (finish() then reports it).
  size_t output_length(size_t n) const;

  // Room `out` needs while n samples are converted: output_length(n) and
  // what the FFT path makes beyond it before finish() cuts that off.
  size_t working_length(size_t n) const;

  // Converts the next block, appending to `out` the output it completes.
  void push(std::span<const float> block, std::vector<float>& out);

  // Converts the rest. Afterwards the samples appended to `out` since the
  // first push are resample() of everything pushed; on an error they are
  // meaningless.
  Status finish(std::vector<float>& out);

 private:
  enum class Path { kCopy, kHalfBand, kFft };

  void append_to_window(std::span<const float> piece);
  void push_half_band(std::span<const float> block, std::vector<float>& out);
  void emit_half_bands(size_t count, std::vector<float>& out);
  void push_fft(std::span<const float> block, std::vector<float>& out);
  // Resamples `input`, one chunk of at most input_chunk() samples or several
  // whole ones, and appends what follows the delay to `out`.
  void run_chunks(std::span<const float> input, std::vector<float>& out);
  Result<size_t> fft_output_length(size_t n) const;

  uint32_t in_rate_;
  uint32_t out_rate_;
  Path path_;
  size_t consumed_ = 0;  // input samples pushed
  size_t emitted_ = 0;   // output samples appended
  std::optional<size_t> non_finite_at_;
  // Half-band path: the input from the centre of the next output's window
  // reach on, behind a lead of zeros for the outputs before the signal,
  // kept as its even and its odd samples.
  std::vector<float> evens_;
  std::vector<float> odds_;
  // FFT path.
  std::optional<FftResampler> resampler_;
  std::optional<Failure> init_failure_;
  std::optional<Failure> process_failure_;
  std::vector<float> pending_;  // input of the unfinished chunk
  size_t produced_ = 0;         // resampler output, delay included
};

}  // namespace kivolt
