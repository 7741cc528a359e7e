// The wrapper of the chord summary, whose result is a dict.
#pragma once

#include <string>
#include <vector>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// {"predominant_chord", "chord_change_rate", "n_unique"}, in that key order.
PyObject* chord_descriptors(std::vector<std::string> chords,
                            float duration_sec);

}  // namespace kivolt::py::wrappers
