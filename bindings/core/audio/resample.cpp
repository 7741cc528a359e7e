#include "core/audio/resample.h"

#include "bindings/core/audio/audio.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* resample(Args& args) {
  FloatArray1 y;
  uint32_t orig_sr, target_sr;
  if (!args.get(y, orig_sr, target_sr)) return nullptr;
  return convert_result(kivolt::resample(y.span(), orig_sr, target_sr),
                        as_array);
}

}  // namespace kivolt::py::wrappers
