/*
 * Resamples in two steps. plan_resample, which may fail, gives the output length, then
 * fill_resample writes directly into a new array of that length, so there is no intermediate
 * buffer to copy.
 */
#include "core/audio/resample.h"

#include "bindings/core/audio/resample.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* resample(std::span<const float> y, uint32_t orig_sr,
                   uint32_t target_sr) {
  return convert_result(
      plan_resample(y, orig_sr, target_sr),
      [](const ResamplePlan& plan) -> PyObject* {
        return filled_array(new_empty_array(plan.length),
                            [&](std::span<float> out) {
                              return fill_resample(plan, out);
                            });
      });
}

}  // namespace kivolt::py::wrappers
