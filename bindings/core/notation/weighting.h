// Wrappers of the single-letter weightings (A_weighting ... Z_weighting),
// one per curve; the selector, the stack and the spectrogram weighting are
// bound to the library directly.
#pragma once

#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/frame/results.h"
#include "core/notation/weighting.h"

namespace kivolt::py::wrappers {

template <Weighting kKind>
PyObject* weighting(std::span<const float> frequencies) {
  return new_array(weigh(frequencies, kKind));
}

}  // namespace kivolt::py::wrappers
