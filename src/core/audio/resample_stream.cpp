#include "core/audio/resample_stream.h"

#include <algorithm>
#include <cmath>

#include "core/audio/half_band.h"
#include "util/finite.h"

namespace kivolt {
namespace {

constexpr size_t kHalfBandSpan = 2 * kHalfBandReach + 1;
// Input taken into the half-band window at a time, so that a long block
// costs no copy of itself.
constexpr size_t kHalfBandPiece = size_t{1} << 14;

// Zeros before and after the signal, which add exactly what skipping the
// samples outside it would.
constexpr float kHalfBandZeros[kHalfBandReach] = {};

}  // namespace

ResampleStream::ResampleStream(uint32_t in_rate, uint32_t out_rate)
    : in_rate_(in_rate), out_rate_(out_rate) {
  if (in_rate == out_rate) {
    path_ = Path::kCopy;
  } else if (is_halving(in_rate, out_rate)) {
    path_ = Path::kHalfBand;
    append_to_window(kHalfBandZeros);
  } else {
    path_ = Path::kFft;
    Result<FftResampler> created = FftResampler::create(in_rate, out_rate);
    if (created.ok()) {
      resampler_ = std::move(created).value();
      pending_.reserve(resampler_->input_chunk());
    } else {
      init_failure_ = std::move(created).failure();
    }
  }
}

Result<size_t> ResampleStream::fft_output_length(size_t n) const {
  return resampled_length(n, in_rate_, out_rate_, *resampler_);
}

size_t ResampleStream::output_length(size_t n) const {
  switch (path_) {
    case Path::kCopy:
      return n;
    case Path::kHalfBand:
      return n / 2;
    case Path::kFft:
      break;
  }
  if (!resampler_) return 0;
  Result<size_t> length = fft_output_length(n);
  return length.ok() ? length.value() : 0;
}

size_t ResampleStream::working_length(size_t n) const {
  const size_t length = output_length(n);
  if (path_ != Path::kFft || length == 0) return length;
  // Checked against memory by output_length.
  return length + resampler_->delay() + 2 * resampler_->output_chunk();
}

void ResampleStream::push(std::span<const float> block,
                          std::vector<float>& out) {
  const size_t start = consumed_;
  consumed_ += block.size();
  if (path_ == Path::kCopy) {
    out.insert(out.end(), block.begin(), block.end());
    emitted_ += block.size();
    return;
  }
  // A NaN would spread over a whole chunk of the FFT path and end in a
  // transform error about imaginary parts; the sample is named instead.
  if (non_finite_at_) return;
  if (const size_t i = first_non_finite(block); i < block.size()) {
    non_finite_at_ = start + i;
    return;
  }
  if (path_ == Path::kHalfBand) {
    push_half_band(block, out);
  } else if (resampler_) {
    push_fft(block, out);
  }
}

void ResampleStream::append_to_window(std::span<const float> piece) {
  // Sample i of the window goes to the evens when i is even.
  const bool odd_next = (evens_.size() + odds_.size()) % 2 == 1;
  const size_t to_odds = odd_next ? (piece.size() + 1) / 2 : piece.size() / 2;
  const size_t to_evens = piece.size() - to_odds;
  const size_t first_even = odd_next ? 1 : 0;
  const size_t first_odd = 1 - first_even;
  const size_t e = evens_.size();
  const size_t o = odds_.size();
  evens_.resize(e + to_evens);
  odds_.resize(o + to_odds);
  for (size_t i = 0; i < to_evens; ++i) evens_[e + i] = piece[first_even + 2 * i];
  for (size_t i = 0; i < to_odds; ++i) odds_[o + i] = piece[first_odd + 2 * i];
}

void ResampleStream::emit_half_bands(size_t count, std::vector<float>& out) {
  const size_t at = out.size();
  out.resize(at + count);
  // The window holds finite samples only: push() stops at the first other.
  half_band_outputs(evens_.data(), odds_.data(), count, out.data() + at);
  // Both halves lose `count` samples, so the window keeps starting on an
  // even sample.
  evens_.erase(evens_.begin(), evens_.begin() + static_cast<ptrdiff_t>(count));
  odds_.erase(odds_.begin(), odds_.begin() + static_cast<ptrdiff_t>(count));
  emitted_ += count;
}

void ResampleStream::push_half_band(std::span<const float> block,
                                    std::vector<float>& out) {
  while (!block.empty()) {
    const size_t take = std::min(block.size(), kHalfBandPiece);
    append_to_window(block.first(take));
    block = block.subspan(take);
    // Output j reads window samples [2j, 2j + kHalfBandSpan).
    const size_t window = evens_.size() + odds_.size();
    if (window >= kHalfBandSpan) {
      emit_half_bands((window - kHalfBandSpan) / 2 + 1, out);
    }
  }
}

void ResampleStream::run_chunks(std::span<const float> input,
                                std::vector<float>& out) {
  if (process_failure_) return;
  const size_t at = out.size();
  Status processed = input.size() > resampler_->input_chunk()
                         ? resampler_->process_chunks(input, out)
                         : resampler_->process(input, out);
  if (!processed.ok()) {
    process_failure_ = std::move(processed).failure();
    out.resize(at);
    return;
  }
  // The first delay() samples of the resampler's output precede the signal.
  const size_t made = out.size() - at;
  const size_t delay = resampler_->delay();
  const size_t skip = produced_ < delay ? std::min(delay - produced_, made) : 0;
  out.erase(out.begin() + static_cast<ptrdiff_t>(at),
            out.begin() + static_cast<ptrdiff_t>(at + skip));
  produced_ += made;
  emitted_ += made - skip;
}

void ResampleStream::push_fft(std::span<const float> block,
                              std::vector<float>& out) {
  const size_t n_in = resampler_->input_chunk();
  while (!block.empty()) {
    if (pending_.empty() && block.size() >= n_in) {
      // Every whole chunk of the block at once, for the pool to share out;
      // the first chunk of the stream alone, so that cutting off the delay
      // (less than a chunk) moves no more than its output.
      const size_t whole =
          produced_ == 0 ? n_in : block.size() - block.size() % n_in;
      run_chunks(block.first(whole), out);
      block = block.subspan(whole);
      continue;
    }
    const size_t take = std::min(n_in - pending_.size(), block.size());
    pending_.insert(pending_.end(), block.begin(),
                    block.begin() + static_cast<ptrdiff_t>(take));
    block = block.subspan(take);
    if (pending_.size() == n_in) {
      run_chunks(pending_, out);
      pending_.clear();
    }
  }
}

Status ResampleStream::finish(std::vector<float>& out) {
  if (non_finite_at_) return non_finite_sample_error(*non_finite_at_);
  switch (path_) {
    case Path::kCopy:
      return ok_status();
    case Path::kHalfBand: {
      append_to_window(kHalfBandZeros);
      emit_half_bands(consumed_ / 2 - emitted_, out);
      return ok_status();
    }
    case Path::kFft:
      break;
  }
  if (init_failure_) return *init_failure_;
  KV_ASSIGN_OR_RETURN(const size_t length, fft_output_length(consumed_));
  // The last chunk is padded with zeros, then zero chunks flush the delay.
  if (!pending_.empty()) run_chunks(pending_, out);
  pending_.clear();
  while (!process_failure_ && produced_ < resampler_->delay() + length) {
    run_chunks({}, out);
  }
  if (process_failure_) return *process_failure_;
  out.resize(out.size() - (emitted_ - length));
  emitted_ = length;
  return ok_status();
}

}  // namespace kivolt
