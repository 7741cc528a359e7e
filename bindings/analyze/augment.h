// Wrappers of the decode-free augmentation checks.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* can_augment(Args& args);
PyObject* augment_blocker(Args& args);

}  // namespace kivolt::py::wrappers
