#include "core/audio/resample.h"

#include "core/audio/resample_stream.h"

namespace kivolt {

Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate) {
  ResampleStream stream(in_rate, out_rate);
  std::vector<float> out;
  out.reserve(stream.output_length(samples.size()));
  stream.push(samples, out);
  KV_TRY(stream.finish(out));
  return out;
}

}  // namespace kivolt
