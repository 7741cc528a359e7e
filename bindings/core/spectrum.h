// Wrappers of the STFT and its inverse, decibel scaling and the
// magnitude/phase split.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

PyObject* stft(Args& args);
PyObject* istft(Args& args);
PyObject* power_to_db(Args& args);
PyObject* amplitude_to_db(Args& args);
PyObject* db_to_power(Args& args);
PyObject* db_to_amplitude(Args& args);
PyObject* magphase(Args& args);

}  // namespace kivolt::py::wrappers
