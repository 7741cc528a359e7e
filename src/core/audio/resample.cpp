#include "core/audio/resample.h"

#include <algorithm>

#include "core/audio/half_band.h"
#include "core/audio/resample_stream.h"
#include "util/finite.h"
#include "util/large_buffer.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Outputs halved by one task of the pool.
constexpr size_t kHalvingPiece = size_t{1} << 17;

bool halving(uint32_t in_rate, uint32_t out_rate) {
  return in_rate != out_rate &&
         static_cast<uint64_t>(in_rate) == 2 * static_cast<uint64_t>(out_rate);
}

}  // namespace

Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate) {
  if (halving(in_rate, out_rate)) KV_TRY(check_finite_samples(samples));
  return resample_finite(samples, in_rate, out_rate);
}

Result<std::vector<float>> resample_finite(std::span<const float> samples,
                                           uint32_t in_rate,
                                           uint32_t out_rate) {
  // A whole signal is halved straight into place, piece by piece on the
  // pool, without the stream's window; the values are the stream's.
  if (halving(in_rate, out_rate)) {
    std::vector<float> out = large_vector<float>(samples.size() / 2);
    const size_t pieces = (out.size() + kHalvingPiece - 1) / kHalvingPiece;
    parallel_for(pieces, [&](size_t begin, size_t end) {
      const size_t first = begin * kHalvingPiece;
      const size_t last = std::min(out.size(), end * kHalvingPiece);
      halve_range(samples, first,
                  std::span<float>(out).subspan(first, last - first));
    });
    return out;
  }
  ResampleStream stream(in_rate, out_rate);
  std::vector<float> out;
  const size_t room = stream.working_length(samples.size());
  out.reserve(room);
  advise_huge_pages(out.data(), room * sizeof(float));
  stream.push(samples, out);
  KV_TRY(stream.finish(out));
  return out;
}

}  // namespace kivolt
