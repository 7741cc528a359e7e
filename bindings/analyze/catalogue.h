// Wrapper of the feature catalogue's public form, `feature_dependencies`.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* feature_dependencies(Args& args);

}  // namespace kivolt::py::wrappers
