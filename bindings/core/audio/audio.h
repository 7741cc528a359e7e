// Wrappers of audio loading, resampling, block streaming and the signal
// utilities and test signals.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* load(Args& args);
PyObject* get_duration(Args& args);
PyObject* get_samplerate(Args& args);
PyObject* resample(Args& args);
PyObject* stream_with_resample(Args& args);
PyObject* to_mono(Args& args);
PyObject* mu_compress(Args& args);
PyObject* mu_expand(Args& args);
PyObject* autocorrelate(Args& args);
PyObject* lpc(Args& args);
PyObject* zero_crossings(Args& args);
PyObject* tone(Args& args);
PyObject* chirp(Args& args);
PyObject* clicks(Args& args);

}  // namespace kivolt::py::wrappers
