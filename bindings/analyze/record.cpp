#include "bindings/analyze/record.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bindings/frame/py_ref.h"
#include "fingerprint/base64.h"
#include "bindings/frame/results.h"

namespace kivolt::py {
namespace {

using py::to_python;
PyObject* to_python(const std::string& v) {
  return to_python(std::string_view(v));
}

PyObject* to_python(const std::pair<float, float>& pair) {
  return Py_BuildValue("(ff)", pair.first, pair.second);
}
PyObject* to_python(const KeyCandidateEntry& c) {
  PyRef key(to_python(std::get<0>(c)));
  PyRef camelot(to_python(std::get<1>(c)));
  PyRef score(to_python(std::get<2>(c)));
  if (!key || !camelot || !score) return nullptr;
  return PyTuple_Pack(3, key.get(), camelot.get(), score.get());
}
template <typename T>
PyObject* to_python(const std::vector<T>& values) {
  PyRef list(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < values.size(); ++i) {
    PyObject* item = to_python(values[i]);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

// Writes keys in call order; after the first failure every call is a no-op
// and ok() stays false.
class DictWriter {
 public:
  DictWriter() : dict_(PyDict_New()) {}

  template <typename T>
  DictWriter& put(const char* key, const T& value) {
    if (dict_) set(key, PyRef(to_python(value)));
    return *this;
  }
  // Writes the key only when the value is present.
  template <typename T>
  DictWriter& put(const char* key, const std::optional<T>& value) {
    if (value) put(key, *value);
    return *this;
  }
  // Writes the value, or None when it is absent.
  template <typename T>
  DictWriter& put_or_none(const char* key, const std::optional<T>& value) {
    if (!dict_) return *this;
    if (value) return put(key, *value);
    set(key, PyRef::borrow(Py_None));
    return *this;
  }
  DictWriter& put_object(const char* key, PyRef value) {
    if (dict_) set(key, std::move(value));
    return *this;
  }
  PyObject* release() { return dict_.release(); }

 private:
  void set(const char* key, PyRef value) {
    if (!value || PyDict_SetItemString(dict_.get(), key, value.get()) < 0) {
      dict_ = PyRef();
    }
  }
  PyRef dict_;
};

// A new list with one dict per item, built by `to_dict`.
template <typename T, typename ToDict>
PyObject* dict_list(const std::vector<T>& items, ToDict to_dict) {
  PyRef list(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    PyObject* item = to_dict(items[i]);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* chord_event(const ChordEvent& e) {
  return DictWriter()
      .put("label", e.label)
      .put("start_sec", e.start_sec)
      .put("end_sec", e.end_sec)
      .release();
}

PyObject* segment(const SegmentEvent& e) {
  return DictWriter()
      .put("start_sec", e.start_sec)
      .put("end_sec", e.end_sec)
      .put("energy", e.energy)
      .release();
}

PyObject* provenance(const AnalysisProvenance& p) {
  return DictWriter()
      .put("schema_version", p.schema_version)
      .put("sample_rate", p.sample_rate)
      .put("hop_length", p.hop_length)
      .put("mode", std::string(analysis_mode_text(p.mode)))
      .put("requested_features", p.requested_features)
      .put("bpm_min", p.bpm_min)
      .put("bpm_max", p.bpm_max)
      .put("genre_model_id", p.genre_model_id)
      .put("vocalness_model_id", p.vocalness_model_id)
      .put("aggression_model_id", p.aggression_model_id)
      .release();
}

PyObject* tags(const TrackTags& t) {
  return DictWriter()
      .put("title", t.title)
      .put("artist", t.artist)
      .put("album", t.album)
      .put("genre", t.genre)
      .put("year", t.year)
      .put("original_year", t.original_year)
      .put("track_no", t.track_no)
      .release();
}

}  // namespace

PyObject* result_to_dict(const TrackAnalysis& r) {
  DictWriter d;
  d.put_object("provenance", PyRef(provenance(r.provenance)))
      .put("duration_sec", r.duration_sec)
      .put("bpm", r.bpm)
      .put("bpm_raw", r.bpm_raw)
      .put("bpm_confidence", r.bpm_confidence)
      .put("bpm_candidates", r.bpm_candidates)
      .put("n_beats", static_cast<uint64_t>(r.beats.size()))
      .put("beats", r.beats)
      .put("onset_frames", r.onset_frames)
      .put("rms_mean", r.rms_mean)
      .put("rms_max", r.rms_max)
      .put("loudness_lufs", r.loudness_lufs)
      .put("dynamic_range_db", r.dynamic_range_db)
      .put("true_peak_db", r.true_peak_db)
      .put("replaygain_db", r.replaygain_db)
      .put("loudness_curve", r.loudness_curve)
      .put("loudness_momentary_max_db", r.loudness_momentary_max_db)
      .put("loudness_range_lu", r.loudness_range_lu)
      .put("spectral_centroid_mean", r.spectral_centroid_mean)
      .put("zero_crossing_rate", r.zero_crossing_rate)
      .put("onset_density", r.onset_density)
      .put("spectral_bandwidth_mean", r.spectral_bandwidth_mean)
      .put("spectral_rolloff_mean", r.spectral_rolloff_mean)
      .put("spectral_flatness_mean", r.spectral_flatness_mean)
      .put("spectral_contrast_mean", r.spectral_contrast_mean)
      .put("mfcc_mean", r.mfcc_mean)
      .put("chroma_mean", r.chroma_mean)
      .put("tempo_curve", r.tempo_curve)
      .put("tempo_variability", r.tempo_variability)
      .put("time_signature", r.time_signature)
      .put("time_signature_confidence", r.time_signature_confidence)
      .put("chord_sequence", r.chord_sequence);
  if (r.chord_events) {
    d.put_object("chord_events", PyRef(dict_list(*r.chord_events, chord_event)));
  }
  d.put("chord_change_rate", r.chord_change_rate)
      .put("predominant_chord", r.predominant_chord)
      .put("dissonance", r.dissonance)
      .put("energy", r.energy)
      .put("danceability", r.danceability)
      .put("key", r.key)
      .put("key_confidence", r.key_confidence)
      .put("key_camelot", r.key_camelot)
      .put("valence", r.valence)
      .put("acousticness", r.acousticness)
      .put("embedding", r.embedding)
      .put("embedding_version", r.embedding_version);
  if (r.aggression_confidence) {
    d.put_or_none("aggression_score", r.aggression_score)
        .put("aggression_confidence", r.aggression_confidence)
        .put_or_none("aggression_forcefulness", r.aggression_forcefulness)
        .put_or_none("aggression_harshness", r.aggression_harshness)
        .put_or_none("aggression_tension", r.aggression_tension)
        .put_or_none("aggression_rhythm", r.aggression_rhythm);
  }
  d.put("mood_happy", r.mood_happy)
      .put("mood_aggressive", r.mood_aggressive)
      .put("mood_relaxed", r.mood_relaxed)
      .put("mood_sad", r.mood_sad)
      .put("instrumentalness", r.instrumentalness)
      .put("genre", r.genre)
      .put("genre_confidence", r.genre_confidence)
      .put("grid_offset_sec", r.grid_offset_sec)
      .put("downbeats", r.downbeats)
      .put("grid_stability", r.grid_stability)
      .put("energy_curve", r.energy_curve)
      .put("energy_curve_hop_sec", r.energy_curve_hop_sec);
  if (r.segments) {
    d.put_object("segments", PyRef(dict_list(*r.segments, segment)));
  }
  d.put("intro_end_sec", r.intro_end_sec)
      .put("outro_start_sec", r.outro_start_sec)
      .put("energy_level", r.energy_level)
      .put("leading_silence_sec", r.leading_silence_sec)
      .put("trailing_silence_sec", r.trailing_silence_sec)
      .put("key_candidates", r.key_candidates)
      .put("vocalness", r.vocalness);
  if (r.fingerprint) {
    d.put("fingerprint", fingerprint::encode_base64(*r.fingerprint))
        .put("fingerprint_version", fingerprint::kFormatVersion);
  }
  if (r.tags) d.put_object("tags", PyRef(tags(*r.tags)));
  return d.release();
}

}  // namespace kivolt::py
