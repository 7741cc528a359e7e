// Wrappers of audio loading, resampling and block streaming.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* load(Args& args);
PyObject* get_duration(Args& args);
PyObject* get_samplerate(Args& args);
PyObject* resample(Args& args);
PyObject* stream_with_resample(Args& args);

}  // namespace kivolt::py::wrappers
