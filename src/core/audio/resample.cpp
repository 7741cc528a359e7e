#include "core/audio/resample.h"

#include <algorithm>

#include "core/audio/half_band.h"
#include "util/finite.h"
#include "util/large_buffer.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Outputs halved by one task of the pool.
constexpr size_t kHalvingPiece = size_t{1} << 17;

// plan_resample(), where a finite signal needs no check on the 2:1 path.
Result<ResamplePlan> plan(std::span<const float> samples, uint32_t in_rate,
                          uint32_t out_rate, bool known_finite) {
  ResamplePlan plan{samples, in_rate, out_rate, samples.size(), std::nullopt};
  if (in_rate == out_rate) return plan;
  if (is_halving(in_rate, out_rate)) {
    if (!known_finite) KV_TRY(check_finite_samples(samples));
    plan.length = samples.size() / 2;
    return plan;
  }
  // A NaN would spread over a whole chunk and end in a transform error
  // about imaginary parts; the sample is named instead.
  KV_TRY(check_finite_samples(samples));
  KV_ASSIGN_OR_RETURN(FftResampler resampler,
                      FftResampler::create(in_rate, out_rate));
  KV_ASSIGN_OR_RETURN(plan.length, resampled_length(samples.size(), in_rate,
                                                    out_rate, resampler));
  plan.resampler = std::move(resampler);
  return plan;
}

Result<std::vector<float>> resample_planned(
    Result<ResamplePlan> planned) {
  KV_ASSIGN_OR_RETURN(const ResamplePlan plan, std::move(planned));
  std::vector<float> out = large_vector<float>(plan.length);
  KV_TRY(fill_resample(plan, out));
  return out;
}

}  // namespace

Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate) {
  return resample_planned(plan(samples, in_rate, out_rate, false));
}

Result<std::vector<float>> resample_finite(std::span<const float> samples,
                                           uint32_t in_rate,
                                           uint32_t out_rate) {
  return resample_planned(plan(samples, in_rate, out_rate, true));
}

Result<ResamplePlan> plan_resample(std::span<const float> samples,
                                   uint32_t in_rate, uint32_t out_rate) {
  return plan(samples, in_rate, out_rate, false);
}

Status fill_resample(const ResamplePlan& plan, std::span<float> out) {
  if (out.size() != plan.length) {
    return InternalFault{"resample: output size does not match the plan"};
  }
  fault_in(out.data(), out.size_bytes());
  if (plan.resampler) return plan.resampler->process_whole(plan.samples, out);
  if (plan.in_rate == plan.out_rate) {
    std::copy(plan.samples.begin(), plan.samples.end(), out.begin());
    return ok_status();
  }
  // A whole signal is halved straight into place, piece by piece on the
  // pool, without the stream's window; the values are the stream's.
  const size_t pieces = (out.size() + kHalvingPiece - 1) / kHalvingPiece;
  parallel_for(pieces, [&](size_t begin, size_t end) {
    const size_t first = begin * kHalvingPiece;
    const size_t last = std::min(out.size(), end * kHalvingPiece);
    halve_range(plan.samples, first, out.subspan(first, last - first));
  });
  return ok_status();
}

}  // namespace kivolt
