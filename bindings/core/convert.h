// Wrappers of the unit conversions and frequency grids.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* hz_to_mel(Args& args);
PyObject* mel_to_hz(Args& args);
PyObject* hz_to_midi(Args& args);
PyObject* midi_to_hz(Args& args);
PyObject* hz_to_octs(Args& args);
PyObject* octs_to_hz(Args& args);
PyObject* A4_to_tuning(Args& args);
PyObject* tuning_to_A4(Args& args);
PyObject* fft_frequencies(Args& args);
PyObject* mel_frequencies(Args& args);
PyObject* cqt_frequencies(Args& args);
PyObject* tempo_frequencies(Args& args);
PyObject* fourier_tempo_frequencies(Args& args);
PyObject* frames_to_samples(Args& args);
PyObject* frames_to_time(Args& args);
PyObject* samples_to_frames(Args& args);
PyObject* samples_to_time(Args& args);
PyObject* time_to_frames(Args& args);
PyObject* time_to_samples(Args& args);
PyObject* blocks_to_frames(Args& args);
PyObject* blocks_to_samples(Args& args);
PyObject* blocks_to_time(Args& args);
PyObject* samples_like(Args& args);
PyObject* times_like(Args& args);

}  // namespace kivolt::py::wrappers
