// Wrappers of the single-track analysis entry points.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* analyze_file(Args& args);
PyObject* analyze_signal(Args& args);

}  // namespace kivolt::py::wrappers
