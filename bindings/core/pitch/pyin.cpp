/*
 * Runs pyin and packs its track into a three-array tuple: f0 and voiced_prob as float arrays and
 * voiced as a boolean array.
 */
#include "core/pitch/pyin.h"

#include "bindings/core/pitch/pyin.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* pyin(std::span<const float> y, float fmin, float fmax, uint32_t sr,
               size_t frame_length, std::optional<size_t> hop_length) {
  return convert_result(
      kivolt::pyin(y, fmin, fmax, sr, frame_length, hop_length),
      [](const PyinTrack& track) -> PyObject* {
        PyRef f0(new_array(track.f0));
        // Each array is checked as soon as it is made, so no later conversion runs after an
        // earlier one failed.
        if (!f0) return nullptr;
        PyRef voiced(new_bool_array(track.voiced));
        if (!voiced) return nullptr;
        PyRef prob(new_array(track.voiced_prob));
        if (!prob) return nullptr;
        return PyTuple_Pack(3, f0.get(), voiced.get(), prob.get());
      });
}

}  // namespace kivolt::py::wrappers
