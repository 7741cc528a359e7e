// Reading a cached analysis dict back into a TrackAnalysis: every key is
// optional except the provenance and its schema version; a present value of
// the wrong type fails with the cached-field ValueError naming the key.
#include <string>

#include "bindings/analyze/record.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/args.h"
#include "bindings/frame/py_ref.h"
#include "fingerprint/base64.h"

namespace kivolt::py {
namespace {

constexpr const char* kFloat = "a float";
constexpr const char* kInt = "an int";
constexpr const char* kString = "a string";
constexpr const char* kFloats = "a list of floats";
constexpr const char* kInts = "a list of ints";
constexpr const char* kStrings = "a list of strings";

// A list or tuple holding the items of a sequence other than str; null
// otherwise (no exception left set).
PyObject* fast_sequence(PyObject* obj) {
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) return nullptr;
  PyObject* fast = PySequence_Fast(obj, "");
  if (fast == nullptr) PyErr_Clear();
  return fast;
}

// Reads the keys of one dict; the first failure sets the exception and
// makes every later read a no-op, so a reader is checked once at the end.
class Reader {
 public:
  Reader(PyObject* dict, std::string prefix)
      : dict_(dict), prefix_(std::move(prefix)) {}

  bool ok() const { return ok_; }

  // The value under `key`; null when absent or None.
  PyObject* value(const char* key) const {
    if (!ok_) return nullptr;
    PyObject* v = PyDict_GetItemString(dict_, key);  // borrowed
    return v == Py_None ? nullptr : v;
  }

  // Converts the value under `key` by the kind of `out`; absent leaves `out`.
  template <typename T>
  void read(const char* key, T& out, const char* expected) {
    PyObject* v = value(key);
    if (v == nullptr) return;
    T converted{};
    if (!convert(v, converted)) return fail(key, expected);
    out = std::move(converted);
  }
  template <typename T>
  void read(const char* key, std::optional<T>& out, const char* expected) {
    PyObject* v = value(key);
    if (v == nullptr) return;
    T converted{};
    if (!convert(v, converted)) return fail(key, expected);
    out = std::move(converted);
  }

  // Reads a list whose items are converted by `item(obj, out) -> bool`.
  template <typename T, typename Item>
  void read_list(const char* key, std::optional<std::vector<T>>& out,
                 const char* expected, Item item) {
    PyObject* v = value(key);
    if (v == nullptr) return;
    PyRef sequence(fast_sequence(v));
    if (!sequence) return fail(key, expected);
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(sequence.get());
    std::vector<T> items(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* obj = PySequence_Fast_GET_ITEM(sequence.get(), i);
      if (!item(obj, items[static_cast<size_t>(i)])) return fail(key, expected);
    }
    out = std::move(items);
  }

  void fail(const char* key, const char* expected) {
    ok_ = false;
    raise_invalid_cached_field(prefix_ + key, expected);
  }

 private:
  PyObject* dict_;
  std::string prefix_;
  bool ok_ = true;
};

template <typename T>
bool convert_quietly(PyObject* obj, T& out) {
  if (convert(obj, out)) return true;
  PyErr_Clear();
  return false;
}

// Converts a tuple-like item of exactly as many values as `out` has fields.
template <typename... T>
bool read_tuple(PyObject* obj, T&... out) {
  PyRef parts(fast_sequence(obj));
  if (!parts || PySequence_Fast_GET_SIZE(parts.get()) != sizeof...(T)) {
    return false;
  }
  Py_ssize_t i = 0;
  return (convert_quietly(PySequence_Fast_GET_ITEM(parts.get(), i++), out) &&
          ...);
}

bool read_pair(PyObject* obj, std::pair<float, float>& out) {
  return read_tuple(obj, out.first, out.second);
}

bool read_key_candidate(PyObject* obj, KeyCandidateEntry& out) {
  return read_tuple(obj, std::get<0>(out), std::get<1>(out), std::get<2>(out));
}

// Reads the float fields of an item dict into `targets`.
bool read_item_dict(PyObject* obj,
                    std::initializer_list<std::pair<const char*, float*>> floats,
                    std::string* label) {
  if (!PyDict_Check(obj)) return false;
  if (label != nullptr) {
    PyObject* v = PyDict_GetItemString(obj, "label");
    if (v == nullptr || !convert_quietly(v, *label)) return false;
  }
  for (const auto& [key, target] : floats) {
    PyObject* v = PyDict_GetItemString(obj, key);
    if (v == nullptr || !convert_quietly(v, *target)) return false;
  }
  return true;
}

bool read_chord_event(PyObject* obj, ChordEvent& e) {
  return read_item_dict(obj, {{"start_sec", &e.start_sec}, {"end_sec", &e.end_sec}},
                        &e.label);
}

bool read_segment(PyObject* obj, SegmentEvent& e) {
  return read_item_dict(obj,
                        {{"start_sec", &e.start_sec},
                         {"end_sec", &e.end_sec},
                         {"energy", &e.energy}},
                        nullptr);
}

PyObject* missing_field(const char* name) {
  PyErr_Format(PyExc_ValueError,
               "cached analysis is missing required field '%s'", name);
  return nullptr;
}

bool read_provenance(PyObject* dict, AnalysisProvenance& p) {
  PyObject* v = PyDict_GetItemString(dict, "provenance");
  if (v == nullptr) {
    missing_field("provenance");
    return false;
  }
  if (!PyDict_Check(v)) {
    raise_invalid_cached_field("provenance", "a dict");
    return false;
  }
  Reader r(v, "provenance.");
  if (r.value("schema_version") == nullptr) {
    missing_field("provenance.schema_version");
    return false;
  }
  r.read("schema_version", p.schema_version, kInt);
  r.read("sample_rate", p.sample_rate, kInt);
  r.read("hop_length", p.hop_length, kInt);
  std::optional<std::string> mode;
  r.read("mode", mode, "one of 'compact', 'playlist', 'full'");
  if (r.ok() && mode) {
    const std::optional<AnalysisMode> parsed = analysis_mode_from_str(*mode);
    if (!parsed) r.fail("mode", "one of 'compact', 'playlist', 'full'");
    else p.mode = *parsed;
  }
  r.read("requested_features", p.requested_features, kStrings);
  r.read("bpm_min", p.bpm_min, kFloat);
  r.read("bpm_max", p.bpm_max, kFloat);
  r.read("genre_model_id", p.genre_model_id, kString);
  r.read("vocalness_model_id", p.vocalness_model_id, kString);
  r.read("aggression_model_id", p.aggression_model_id, kString);
  return r.ok();
}

bool read_tags(Reader& r, std::optional<TrackTags>& out) {
  PyObject* v = r.value("tags");
  if (v == nullptr) return r.ok();
  if (!PyDict_Check(v)) {
    r.fail("tags", "a dict");
    return false;
  }
  TrackTags tags;
  Reader t(v, "tags.");
  t.read("title", tags.title, kString);
  t.read("artist", tags.artist, kString);
  t.read("album", tags.album, kString);
  t.read("genre", tags.genre, kString);
  t.read("year", tags.year, kInt);
  t.read("original_year", tags.original_year, kInt);
  t.read("track_no", tags.track_no, kInt);
  if (!t.ok()) return false;
  out = std::move(tags);
  return true;
}

bool read_fingerprint(Reader& r, std::optional<Fingerprint>& out) {
  PyObject* v = r.value("fingerprint");
  if (v == nullptr) return r.ok();
  if (!PyUnicode_Check(v)) {
    r.fail("fingerprint", "a base64 string");
    return false;
  }
  std::string text;
  std::optional<Fingerprint> decoded;
  if (convert_quietly(v, text)) decoded = fingerprint::decode_base64(text);
  if (!decoded) {
    r.fail("fingerprint", "a valid base64-encoded fingerprint string");
    return false;
  }
  std::optional<uint64_t> version;
  r.read("fingerprint_version", version, kInt);
  if (!r.ok()) return false;
  if (version && *version != fingerprint::kFormatVersion) {
    PyErr_Format(PyExc_ValueError,
                 "cached analysis carries fingerprint_version %llu, but this "
                 "build reads fingerprint format %u; drop the fingerprint "
                 "field or re-analyze",
                 static_cast<unsigned long long>(*version),
                 static_cast<unsigned>(fingerprint::kFormatVersion));
    return false;
  }
  out = std::move(decoded);
  return true;
}

}  // namespace

std::optional<TrackAnalysis> analysis_from_dict(PyObject* dict) {
  TrackAnalysis a;
  if (!read_provenance(dict, a.provenance)) return std::nullopt;
  Reader r(dict, "");
  r.read("duration_sec", a.duration_sec, kFloat);
  r.read("bpm", a.bpm, kFloat);
  r.read("bpm_raw", a.bpm_raw, kFloat);
  r.read("bpm_confidence", a.bpm_confidence, kFloat);
  std::optional<std::vector<std::pair<float, float>>> candidates;
  r.read_list("bpm_candidates", candidates, "a list of (bpm, score) pairs",
              read_pair);
  if (candidates) a.bpm_candidates = std::move(*candidates);
  r.read("beats", a.beats, kInts);
  r.read("onset_frames", a.onset_frames, kInts);
  r.read("rms_mean", a.rms_mean, kFloat);
  r.read("rms_max", a.rms_max, kFloat);
  r.read("loudness_lufs", a.loudness_lufs, kFloat);
  r.read("dynamic_range_db", a.dynamic_range_db, kFloat);
  r.read("true_peak_db", a.true_peak_db, kFloat);
  r.read("replaygain_db", a.replaygain_db, kFloat);
  r.read("loudness_curve", a.loudness_curve, kFloats);
  r.read("loudness_momentary_max_db", a.loudness_momentary_max_db, kFloat);
  r.read("loudness_range_lu", a.loudness_range_lu, kFloat);
  r.read("spectral_centroid_mean", a.spectral_centroid_mean, kFloat);
  r.read("zero_crossing_rate", a.zero_crossing_rate, kFloat);
  r.read("onset_density", a.onset_density, kFloat);
  r.read("spectral_bandwidth_mean", a.spectral_bandwidth_mean, kFloat);
  r.read("spectral_rolloff_mean", a.spectral_rolloff_mean, kFloat);
  r.read("spectral_flatness_mean", a.spectral_flatness_mean, kFloat);
  r.read("spectral_contrast_mean", a.spectral_contrast_mean, kFloats);
  r.read("mfcc_mean", a.mfcc_mean, kFloats);
  r.read("chroma_mean", a.chroma_mean, kFloats);
  r.read("tempo_curve", a.tempo_curve, kFloats);
  r.read("tempo_variability", a.tempo_variability, kFloat);
  r.read("time_signature", a.time_signature, kString);
  r.read("time_signature_confidence", a.time_signature_confidence, kFloat);
  r.read("chord_sequence", a.chord_sequence, kStrings);
  r.read_list("chord_events", a.chord_events,
              "a list of {label, start_sec, end_sec} dicts", read_chord_event);
  r.read("chord_change_rate", a.chord_change_rate, kFloat);
  r.read("predominant_chord", a.predominant_chord, kString);
  r.read("dissonance", a.dissonance, kFloat);
  r.read("energy", a.energy, kFloat);
  r.read("danceability", a.danceability, kFloat);
  r.read("key", a.key, kString);
  r.read("key_confidence", a.key_confidence, kFloat);
  r.read("key_camelot", a.key_camelot, kString);
  r.read("valence", a.valence, kFloat);
  r.read("acousticness", a.acousticness, kFloat);
  r.read("embedding", a.embedding, kFloats);
  r.read("embedding_version", a.embedding_version, kInt);
  r.read("aggression_score", a.aggression_score, "a float or None");
  r.read("aggression_confidence", a.aggression_confidence, kFloat);
  r.read("aggression_forcefulness", a.aggression_forcefulness, kFloat);
  r.read("aggression_harshness", a.aggression_harshness, kFloat);
  r.read("aggression_tension", a.aggression_tension, kFloat);
  r.read("aggression_rhythm", a.aggression_rhythm, kFloat);
  r.read("mood_happy", a.mood_happy, kFloat);
  r.read("mood_aggressive", a.mood_aggressive, kFloat);
  r.read("mood_relaxed", a.mood_relaxed, kFloat);
  r.read("mood_sad", a.mood_sad, kFloat);
  r.read("instrumentalness", a.instrumentalness, kFloat);
  r.read("genre", a.genre, kString);
  r.read("genre_confidence", a.genre_confidence, kFloat);
  r.read("grid_offset_sec", a.grid_offset_sec, kFloat);
  r.read("downbeats", a.downbeats, kInts);
  r.read("grid_stability", a.grid_stability, kFloat);
  r.read("energy_curve", a.energy_curve, kFloats);
  r.read("energy_curve_hop_sec", a.energy_curve_hop_sec, kFloat);
  r.read_list("segments", a.segments,
              "a list of {start_sec, end_sec, energy} dicts", read_segment);
  r.read("intro_end_sec", a.intro_end_sec, kFloat);
  r.read("outro_start_sec", a.outro_start_sec, kFloat);
  r.read("energy_level", a.energy_level, kInt);
  r.read("leading_silence_sec", a.leading_silence_sec, kFloat);
  r.read("trailing_silence_sec", a.trailing_silence_sec, kFloat);
  r.read_list("key_candidates", a.key_candidates,
              "a list of (key, camelot, score) triples", read_key_candidate);
  r.read("vocalness", a.vocalness, kFloat);
  if (!r.ok() || !read_fingerprint(r, a.fingerprint) ||
      !read_tags(r, a.tags)) {
    return std::nullopt;
  }
  return a;
}

}  // namespace kivolt::py
