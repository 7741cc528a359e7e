/*
 * Turns the detailed beat-tracking result into a Python (bpm, beats) tuple, with beats as a list.
 * A failure from the library is forwarded by convert_result instead of building a tuple.
 */
#include "beat/beat_track.h"

#include "bindings/beat/beat_track.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* beat_track(std::optional<std::span<const float>> y,
                     std::optional<std::span<const float>> onset_envelope,
                     uint32_t sr, size_t hop_length, float start_bpm,
                     float tightness, bool trim, std::optional<float> bpm_min,
                     std::optional<float> bpm_max) {
  return convert_result(
      beat_track_detailed(y, onset_envelope, sr, hop_length, trim, start_bpm,
                          tightness, bpm_min, bpm_max),
      [](const BeatTrackResult& r) -> PyObject* {
        PyRef bpm(to_python(r.bpm));
        PyRef beats(to_list(r.beats));
        // Both conversions run before this check, so one failing returns nullptr with no tuple
        // built.
        if (!bpm || !beats) return nullptr;
        // PyTuple_Pack adds its own reference to each item, so the tuple stays valid after the
        // holders go.
        return PyTuple_Pack(2, bpm.get(), beats.get());
      });
}

}  // namespace kivolt::py::wrappers
