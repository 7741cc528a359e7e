// Wrapper of batch analysis.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* analyze_batch(Args& args);

}  // namespace kivolt::py::wrappers
