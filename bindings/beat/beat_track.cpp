#include "beat/beat_track.h"

#include "bindings/beat/beat_track.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "beat/tempo.h"

namespace kivolt::py::wrappers {
PyObject* beat_track(Args& args) {
  std::optional<FloatArray1> y, onset_envelope;
  uint32_t sr;
  uint64_t hop_length;
  float start_bpm, tightness;
  bool trim;
  std::optional<float> bpm_min, bpm_max;
  if (!args.get(y, onset_envelope, sr, hop_length, start_bpm, tightness, trim,
                bpm_min, bpm_max)) {
    return nullptr;
  }
  return convert_result(
      beat_track_detailed(optional_span(y), optional_span(onset_envelope), sr, hop_length,
                          trim, start_bpm, tightness, bpm_min, bpm_max),
      [](const BeatTrackResult& r) -> PyObject* {
        PyRef bpm(to_python(r.bpm));
        PyRef beats(to_list(r.beats));
        if (!bpm || !beats) return nullptr;
        return PyTuple_Pack(2, bpm.get(), beats.get());
      });
}

PyObject* tempo(Args& args) {
  std::optional<FloatArray1> y, onset_envelope;
  uint32_t sr;
  uint64_t hop_length;
  float start_bpm, max_tempo;
  if (!args.get(y, onset_envelope, sr, hop_length, start_bpm, max_tempo)) {
    return nullptr;
  }
  return convert_result(kivolt::tempo(optional_span(y), optional_span(onset_envelope), sr,
                                      hop_length, start_bpm, max_tempo),
                        [](float bpm) { return to_python(bpm); });
}

}  // namespace kivolt::py::wrappers
