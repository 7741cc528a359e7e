// Wrappers of beat tracking and the tempogram tempo.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* beat_track(Args& args);
PyObject* tempo(Args& args);

}  // namespace kivolt::py::wrappers
