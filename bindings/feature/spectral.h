// Wrappers of the frame-wise spectral features.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* melspectrogram(Args& args);
PyObject* mfcc(Args& args);
PyObject* chroma_stft(Args& args);
PyObject* spectral_centroid(Args& args);
PyObject* rms(Args& args);

}  // namespace kivolt::py::wrappers
