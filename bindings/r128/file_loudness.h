// The wrapper of the EBU R128 measurement of a file, whose result is a dict.
#pragma once

#include <cstdint>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "perceptual/r128/loudness_sink.h"

namespace kivolt::py::wrappers {

// The dict of a measurement, as measure_file returns it.
PyObject* loudness_dict(const FileLoudness& loudness);

// {"integrated_lufs": float or None, "loudness_range_lu", "true_peak",
// "sample_peak", "sample_rate", "channels", "mono": float32 array (empty
// when mono_sr is 0)}. The interpreter lock is released while the file
// decodes, so that other threads run meanwhile.
PyObject* measure_file(std::string_view path, uint32_t mono_sr);

}  // namespace kivolt::py::wrappers
