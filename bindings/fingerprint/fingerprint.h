// Wrapper of fingerprint matching.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* fingerprint_match(Args& args);

}  // namespace kivolt::py::wrappers
