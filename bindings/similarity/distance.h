// Wrappers of the embedding comparisons, which name their weight profile.
#pragma once

#include <string>
#include <vector>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* similarity(std::vector<float> a, std::vector<float> b,
                     std::string profile);
PyObject* embedding_distance(std::vector<float> a, std::vector<float> b,
                             std::string profile);

}  // namespace kivolt::py::wrappers
