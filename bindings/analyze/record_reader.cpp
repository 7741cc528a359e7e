// Reading a cached analysis dict back into a TrackAnalysis: every key is
// optional except the provenance and its schema version; a present value of
// the wrong type fails with the cached-field ValueError naming the key.
#include <string>

#include "analyze/record_fields.h"
#include "bindings/analyze/record.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/error/raise.h"
#include "bindings/frame/args.h"
#include "bindings/frame/py_ref.h"
#include "fingerprint/base64.h"

namespace kivolt::py {
namespace {

// The phrase naming the Python type a cached value read into T must have.
template <typename T>
constexpr const char* kExpected = nullptr;
template <typename T>
constexpr const char* kExpected<std::optional<T>> = kExpected<T>;
template <>
constexpr const char* kExpected<float> = "a float";
template <>
constexpr const char* kExpected<uint8_t> = "an int";
template <>
constexpr const char* kExpected<uint32_t> = "an int";
template <>
constexpr const char* kExpected<uint64_t> = "an int";
template <>
constexpr const char* kExpected<std::string> = "a string";
template <>
constexpr const char* kExpected<std::vector<float>> = "a list of floats";
template <>
constexpr const char* kExpected<std::vector<uint64_t>> = "a list of ints";
template <>
constexpr const char* kExpected<std::vector<std::string>> = "a list of strings";
template <>
constexpr const char* kExpected<std::vector<std::pair<float, float>>> =
    "a list of (bpm, score) pairs";
template <>
constexpr const char* kExpected<std::vector<ChordEvent>> =
    "a list of {label, start_sec, end_sec} dicts";
template <>
constexpr const char* kExpected<std::vector<SegmentEvent>> =
    "a list of {start_sec, end_sec, energy} dicts";
template <>
constexpr const char* kExpected<std::vector<KeyCandidateEntry>> =
    "a list of (key, camelot, score) triples";
constexpr const char* kModes = "one of 'compact', 'playlist', 'full'";

// A list or tuple holding the items of a sequence other than str; null
// otherwise (no exception left set).
PyObject* fast_sequence(PyObject* obj) {
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) return nullptr;
  PyObject* fast = PySequence_Fast(obj, "");
  if (fast == nullptr) PyErr_Clear();
  return fast;
}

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

// Reads the visited fields of one dict into the record. The first failure
// sets the exception and makes every later read a no-op, so a reader is
// checked once, at the end.
class FieldReader {
 public:
  FieldReader(PyObject* dict, std::string prefix)
      : dict_(dict), prefix_(std::move(prefix)) {}

  bool ok() const { return ok_; }

  // Converts the value under `key` by the kind of `out`; absent or None
  // leaves `out` as it is.
  template <typename T>
  void field(const char* key, T& out) {
    static_assert(kExpected<T> != nullptr, "a cached field type without a phrase");
    read(key, out, kExpected<T>);
  }
  void mode(const char* key, AnalysisMode& out) {
    std::optional<std::string> text;
    read(key, text, kModes);
    if (!ok_ || !text) return;
    const std::optional<AnalysisMode> parsed = analysis_mode_from_str(*text);
    if (parsed) {
      out = *parsed;
    } else {
      fail(key, kModes);
    }
  }
  void count(const char*, const std::vector<uint64_t>&) {}
  void grouped(const char* key, std::optional<float>& out,
               const std::optional<float>&, bool may_be_none) {
    read(key, out, may_be_none ? "a float or None" : kExpected<float>);
  }
  void fingerprint(const char* key, std::optional<Fingerprint>& out);
  void tags(const char* key, std::optional<TrackTags>& out);

 private:
  template <typename T>
  void read(const char* key, T& out, const char* expected) {
    PyObject* v = value(key);
    if (v == nullptr) return;
    T converted{};
    if (!convert(v, converted)) return fail(key, expected);
    out = std::move(converted);
  }
  void read(const char* key, std::vector<std::pair<float, float>>& out,
            const char* expected) {
    std::optional<std::vector<std::pair<float, float>>> pairs;
    read_list(key, pairs, expected, read_pair);
    if (pairs) out = std::move(*pairs);
  }
  void read(const char* key, std::optional<std::vector<KeyCandidateEntry>>& out,
            const char* expected) {
    read_list(key, out, expected, read_key_candidate);
  }
  void read(const char* key, std::optional<std::vector<ChordEvent>>& out,
            const char* expected) {
    read_list(key, out, expected, read_chord_event);
  }
  void read(const char* key, std::optional<std::vector<SegmentEvent>>& out,
            const char* expected) {
    read_list(key, out, expected, read_segment);
  }

  // The value under `key`; null when absent, None, or after a failure.
  PyObject* value(const char* key) const {
    if (!ok_) return nullptr;
    PyObject* v = PyDict_GetItemString(dict_, key);  // borrowed
    return v == Py_None ? nullptr : v;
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
  // Ends reading after a failure whose exception is already set.
  void stop() { ok_ = false; }

  PyObject* dict_;
  std::string prefix_;
  bool ok_ = true;
};

void FieldReader::fingerprint(const char* key, std::optional<Fingerprint>& out) {
  PyObject* v = value(key);
  if (v == nullptr) return;
  if (!PyUnicode_Check(v)) return fail(key, "a base64 string");
  std::string text;
  std::optional<Fingerprint> decoded;
  if (convert_quietly(v, text)) decoded = fingerprint::decode_base64(text);
  if (!decoded) {
    return fail(key, "a valid base64-encoded fingerprint string");
  }
  std::optional<uint64_t> version;
  field("fingerprint_version", version);
  if (!ok_) return;
  if (version && *version != fingerprint::kFormatVersion) {
    raise_value_error("cached analysis carries fingerprint_version " +
                      std::to_string(*version) +
                      ", but this build reads fingerprint format " +
                      std::to_string(fingerprint::kFormatVersion) +
                      "; drop the fingerprint field or re-analyze");
    return stop();
  }
  out = std::move(decoded);
}

void FieldReader::tags(const char* key, std::optional<TrackTags>& out) {
  PyObject* v = value(key);
  if (v == nullptr) return;
  if (!PyDict_Check(v)) return fail(key, "a dict");
  TrackTags tags;
  FieldReader inner(v, "tags.");
  visit_tag_fields(inner, tags);
  if (!inner.ok()) return stop();
  out = std::move(tags);
}

PyObject* missing_field(const char* name) {
  return raise_value_error("cached analysis is missing required field '" +
                           std::string(name) + "'");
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
  PyObject* version = PyDict_GetItemString(v, "schema_version");
  if (version == nullptr || version == Py_None) {
    missing_field("provenance.schema_version");
    return false;
  }
  FieldReader reader(v, "provenance.");
  visit_provenance_fields(reader, p);
  return reader.ok();
}

}  // namespace

std::optional<TrackAnalysis> analysis_from_dict(PyObject* dict) {
  TrackAnalysis record;
  if (!read_provenance(dict, record.provenance)) return std::nullopt;
  FieldReader reader(dict, "");
  visit_record_fields(reader, record);
  if (!reader.ok()) return std::nullopt;
  return record;
}

}  // namespace kivolt::py
