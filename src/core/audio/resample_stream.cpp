#include "core/audio/resample_stream.h"

#include <algorithm>
#include <cmath>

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
constexpr size_t kHalfBandSpan = 2 * kHalfBandReach + 1;
// Input taken into the half-band window at a time, so that a long block
// costs no copy of itself.
constexpr size_t kHalfBandPiece = size_t{1} << 14;

// The output centred on w[kHalfBandReach]. Samples outside the signal are
// zeros in w, which adds exactly what skipping them would.
float half_band_at(const float* w) {
  const float* x = w + kHalfBandReach;
  float acc = kHalfBandCentre * x[0];
  for (size_t t = 0; t < std::size(kHalfBandOdd); ++t) {
    const ptrdiff_t j = static_cast<ptrdiff_t>(2 * t + 1);
    acc += kHalfBandOdd[t] * (x[-j] + x[j]);
  }
  return acc;
}

}  // namespace

ResampleStream::ResampleStream(uint32_t in_rate, uint32_t out_rate)
    : in_rate_(in_rate), out_rate_(out_rate) {
  if (in_rate == out_rate) {
    path_ = Path::kCopy;
  } else if (static_cast<uint64_t>(in_rate) ==
             2 * static_cast<uint64_t>(out_rate)) {
    path_ = Path::kHalfBand;
    window_.assign(kHalfBandReach, 0.0f);
  } else {
    path_ = Path::kFft;
    Result<FftResampler> created = FftResampler::create(in_rate, out_rate);
    if (created.ok()) {
      resampler_ = std::move(created).value();
      pending_.reserve(resampler_->input_chunk());
      chunk_out_.reserve(resampler_->output_chunk());
    } else {
      init_failure_ = std::move(created).failure();
    }
  }
}

Result<size_t> ResampleStream::fft_output_length(size_t n) const {
  const double ratio =
      static_cast<double>(out_rate_) / static_cast<double>(in_rate_);
  const double wanted = std::ceil(static_cast<double>(n) * ratio);
  if (!(wanted < 0x1p53)) {
    return KivoltError::invalid_parameter("target_sr",
                                          "the output length overflows");
  }
  const auto length = static_cast<size_t>(wanted);
  // The resampler runs past the wanted samples by the delay and up to two
  // chunks.
  KV_TRY(checked_count(
      "target_sr",
      {length + resampler_->delay() + 2 * resampler_->output_chunk()},
      sizeof(float)));
  return length;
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

void ResampleStream::emit_half_bands(size_t count, std::vector<float>& out) {
  for (size_t j = 0; j < count; ++j) {
    out.push_back(half_band_at(window_.data() + 2 * j));
  }
  window_.erase(window_.begin(),
                window_.begin() + static_cast<ptrdiff_t>(2 * count));
  emitted_ += count;
}

void ResampleStream::push_half_band(std::span<const float> block,
                                    std::vector<float>& out) {
  while (!block.empty()) {
    const size_t take = std::min(block.size(), kHalfBandPiece);
    window_.insert(window_.end(), block.begin(),
                   block.begin() + static_cast<ptrdiff_t>(take));
    block = block.subspan(take);
    // Output j reads window_[2j, 2j + kHalfBandSpan).
    if (window_.size() >= kHalfBandSpan) {
      emit_half_bands((window_.size() - kHalfBandSpan) / 2 + 1, out);
    }
  }
}

void ResampleStream::run_chunk(std::span<const float> input,
                               std::vector<float>& out) {
  if (process_failure_) return;
  chunk_out_.clear();
  Status processed = resampler_->process(input, chunk_out_);
  if (!processed.ok()) {
    process_failure_ = std::move(processed).failure();
    return;
  }
  // The first delay() samples of the resampler's output precede the signal.
  const size_t delay = resampler_->delay();
  const size_t skip =
      produced_ < delay ? std::min(delay - produced_, chunk_out_.size()) : 0;
  out.insert(out.end(), chunk_out_.begin() + static_cast<ptrdiff_t>(skip),
             chunk_out_.end());
  produced_ += chunk_out_.size();
  emitted_ += chunk_out_.size() - skip;
}

void ResampleStream::push_fft(std::span<const float> block,
                              std::vector<float>& out) {
  const size_t n_in = resampler_->input_chunk();
  while (!block.empty()) {
    if (pending_.empty() && block.size() >= n_in) {
      run_chunk(block.first(n_in), out);
      block = block.subspan(n_in);
      continue;
    }
    const size_t take = std::min(n_in - pending_.size(), block.size());
    pending_.insert(pending_.end(), block.begin(),
                    block.begin() + static_cast<ptrdiff_t>(take));
    block = block.subspan(take);
    if (pending_.size() == n_in) {
      run_chunk(pending_, out);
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
      window_.insert(window_.end(), kHalfBandReach, 0.0f);
      emit_half_bands(consumed_ / 2 - emitted_, out);
      return ok_status();
    }
    case Path::kFft:
      break;
  }
  if (init_failure_) return *init_failure_;
  KV_ASSIGN_OR_RETURN(const size_t length, fft_output_length(consumed_));
  // The last chunk is padded with zeros, then zero chunks flush the delay.
  if (!pending_.empty()) run_chunk(pending_, out);
  pending_.clear();
  while (!process_failure_ && produced_ < resampler_->delay() + length) {
    run_chunk({}, out);
  }
  if (process_failure_) return *process_failure_;
  out.resize(out.size() - (emitted_ - length));
  emitted_ = length;
  return ok_status();
}

}  // namespace kivolt
