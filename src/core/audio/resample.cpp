#include "core/audio/resample.h"

#include "core/audio/half_band.h"
#include "core/audio/resample_stream.h"
#include "util/finite.h"

namespace kivolt {

Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate) {
  // A whole signal is halved straight into place, without the stream's
  // window; the values are the stream's.
  if (in_rate != out_rate &&
      static_cast<uint64_t>(in_rate) == 2 * static_cast<uint64_t>(out_rate)) {
    KV_TRY(check_finite_samples(samples));
    std::vector<float> out(samples.size() / 2);
    halve_range(samples, 0, out);
    return out;
  }
  ResampleStream stream(in_rate, out_rate);
  std::vector<float> out;
  out.reserve(stream.working_length(samples.size()));
  stream.push(samples, out);
  KV_TRY(stream.finish(out));
  return out;
}

}  // namespace kivolt
