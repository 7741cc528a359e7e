/*
 * Writes a TrackAnalysis into its dict form by walking the lists in record_fields.h with
 * DictBuilder, a visitor with one method per field kind. Local to_python overloads add the
 * record's own item types on top of the shared py::to_python: pairs, key candidate triples, and
 * chord and segment events. The vector template applies these overloads to lists. The provenance
 * is built as its own dict and inserted first, and the record keys follow in visiting order. A
 * failure anywhere leaves the builder's dict null, so result_to_dict returns null with the
 * exception set.
 */
#include "bindings/analyze/record.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analyze/record_fields.h"
#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"
#include "fingerprint/base64.h"

namespace kivolt::py {
namespace {

using py::to_python;
PyObject* to_python(const std::string& v) {
  return to_python(std::string_view(v));
}
PyObject* to_python(const std::pair<float, float>& pair) {
  // Each pair becomes a two-float tuple, the shape read_pair requires when the dict is read back.
  return Py_BuildValue("(ff)", pair.first, pair.second);
}
PyObject* to_python(const KeyCandidateEntry& c) {
  PyRef key(to_python(std::get<0>(c)));
  PyRef camelot(to_python(std::get<1>(c)));
  PyRef score(to_python(std::get<2>(c)));
  // All three parts are converted before packing. PyTuple_Pack adds its own references, so the
  // PyRefs can release theirs.
  if (!key || !camelot || !score) return nullptr;
  return PyTuple_Pack(3, key.get(), camelot.get(), score.get());
}
// These are declared here so the vector overload and DictBuilder can use them. They are defined
// after DictBuilder because they are built with it.
PyObject* to_python(const ChordEvent& e);
PyObject* to_python(const SegmentEvent& e);

// Lists of record items; the items' own overloads are the ones above.
template <typename T>
PyObject* to_python(const std::vector<T>& values) {
  return to_list(values, [](const T& v) { return to_python(v); });
}

// Writes the visited fields into a new dict in visiting order, optional
// ones only when present. After a failed insertion the dict is dropped and
// every later write is a no-op.
class DictBuilder {
 public:
  DictBuilder() : dict_(PyDict_New()) {}

  template <typename T>
  void field(const char* key, const T& value) {
    set(key, PyRef(to_python(value)));
  }
  template <typename T>
  void field(const char* key, const std::optional<T>& value) {
    // An absent optional writes no key. A present one goes through the plain overload.
    if (value) field(key, *value);
  }
  void mode(const char* key, AnalysisMode mode) {
    field(key, std::string(analysis_mode_text(mode)));
  }
  void count(const char* key, const std::vector<uint64_t>& items) {
    // Only the size is written. For example, 4 beat positions give n_beats 4, and the reader
    // ignores this key.
    field(key, static_cast<uint64_t>(items.size()));
  }
  // Written with every key of its group, as None when absent.
  void grouped(const char* key, const std::optional<float>& value,
               const std::optional<float>& group, bool) {
    // If no member of the group is present, the key is left out. If the group is present but this
    // value is absent, the key is written as None.
    if (!group) return;
    if (value) return field(key, *value);
    set(key, PyRef::borrow(Py_None));
  }
  void fingerprint(const char* key, const std::optional<Fingerprint>& words) {
    if (!words) return;
    // The base64 text is followed by the format version, which the reader compares with its own
    // before accepting the fingerprint.
    field(key, fingerprint::encode_base64(*words));
    field("fingerprint_version", fingerprint::kFormatVersion);
  }
  void tags(const char* key, const std::optional<TrackTags>& tags) {
    if (!tags) return;
    // The tags go into a nested dict. If the inner builder failed, its release returns null and
    // set drops the outer dict as well.
    DictBuilder inner;
    visit_tag_fields(inner, *tags);
    set(key, PyRef(inner.release()));
  }
  // Takes ownership of a new reference. A null value counts as a failed conversion.
  void object(const char* key, PyObject* value) { set(key, PyRef(value)); }

  PyObject* release() { return dict_.release(); }

 private:
  void set(const char* key, PyRef value) {
    if (!dict_) return;
    // A null value means its conversion already failed with the exception set. Either way the dict
    // is dropped, and release returns null.
    if (!value || PyDict_SetItemString(dict_.get(), key, value.get()) < 0) {
      dict_ = PyRef();
    }
  }
  PyRef dict_;
};

PyObject* to_python(const ChordEvent& e) {
  DictBuilder d;
  d.field("label", e.label);
  d.field("start_sec", e.start_sec);
  d.field("end_sec", e.end_sec);
  return d.release();
}

PyObject* to_python(const SegmentEvent& e) {
  DictBuilder d;
  d.field("start_sec", e.start_sec);
  d.field("end_sec", e.end_sec);
  d.field("energy", e.energy);
  return d.release();
}

}  // namespace

PyObject* result_to_dict(const TrackAnalysis& r) {
  DictBuilder provenance;
  visit_provenance_fields(provenance, r.provenance);
  DictBuilder d;
  // The provenance is inserted first, so it leads the key order. If building it failed, this null
  // fails the whole record.
  d.object("provenance", provenance.release());
  visit_record_fields(d, r);
  return d.release();
}

}  // namespace kivolt::py
