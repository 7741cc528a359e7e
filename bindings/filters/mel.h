// Wrapper of the mel filter bank.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* mel(Args& args);

}  // namespace kivolt::py::wrappers
