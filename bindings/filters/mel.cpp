/*
 * Converts the seven filter-bank parameters and passes the library's mel matrix straight to
 * new_array, with no convert_result step.
 */
#include "filters/mel.h"

#include "bindings/filters/mel.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* mel(Args& args) {
  float sr, fmin, fmax;
  uint64_t n_fft, n_mels;
  bool htk;
  std::string norm;
  if (!args.get(sr, n_fft, n_mels, fmin, fmax, htk, norm)) return nullptr;
  return new_array(kivolt::mel(sr, n_fft, n_mels, fmin, fmax, htk, norm));
}

}  // namespace kivolt::py::wrappers
