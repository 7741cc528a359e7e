// Wrappers of augmentation: its checks and the augmentation itself.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* can_augment(Args& args);
PyObject* augment_blocker(Args& args);
PyObject* augment_analysis(Args& args);

}  // namespace kivolt::py::wrappers
