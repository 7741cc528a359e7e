// Wrappers of onset strength and onset detection.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* onset_strength(Args& args);
PyObject* onset_strength_method(Args& args);
PyObject* onset_detect(Args& args);

}  // namespace kivolt::py::wrappers
