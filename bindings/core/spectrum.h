// Wrappers of the STFT and its inverse, power-to-decibel scaling and the
// magnitude/phase split; the other decibel conversions are bound to the
// library directly.
#pragma once

#include <complex>
#include <optional>
#include <span>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "dsp/windows.h"
#include "util/matrix.h"

namespace kivolt::py::wrappers {

PyObject* stft(std::span<const float> y, size_t n_fft,
               std::optional<size_t> hop_length,
               std::optional<size_t> win_length, const WindowSpec& window,
               bool center, std::string_view pad_mode);
PyObject* istft(MatrixView<std::complex<float>> stft_matrix,
                std::optional<size_t> hop_length,
                std::optional<size_t> win_length, const WindowSpec& window,
                bool center, std::optional<size_t> length);
PyObject* power_to_db(MatrixView<float> s, float ref_power, float amin,
                      float top_db);
PyObject* magphase(MatrixView<std::complex<float>> d, float power);

}  // namespace kivolt::py::wrappers
