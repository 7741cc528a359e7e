/*
 * Summarises a sequence of chord labels over a duration into a dict holding the predominant chord,
 * the rate of chord changes and the count of distinct chords.
 */
#include "tonal/chords.h"

#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"
#include "bindings/tonal/chords.h"

namespace kivolt::py::wrappers {

PyObject* chord_descriptors(std::vector<std::string> chords,
                            float duration_sec) {
  const ChordDescriptors d = kivolt::chord_descriptors(chords, duration_sec);
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  // The || chain stops at the first insertion that fails, and the null return lets PyRef drop the
  // partly built dict.
  if (!set_new_item(dict.get(), "predominant_chord",
                    to_python(std::string_view(d.predominant_chord))) ||
      !set_new_item(dict.get(), "chord_change_rate",
                    to_python(d.chord_change_rate)) ||
      !set_new_item(dict.get(), "n_unique", to_python(d.n_unique))) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace kivolt::py::wrappers
