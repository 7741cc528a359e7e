// Wrapper of beat tracking, which returns (bpm, beats) from the detailed
// result. The tempogram tempo is bound to the library directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* beat_track(std::optional<std::span<const float>> y,
                     std::optional<std::span<const float>> onset_envelope,
                     uint32_t sr, size_t hop_length, float start_bpm,
                     float tightness, bool trim, std::optional<float> bpm_min,
                     std::optional<float> bpm_max);

}  // namespace kivolt::py::wrappers
