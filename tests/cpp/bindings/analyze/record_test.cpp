// The record's dict form read back: result_to_dict(analysis_from_dict(d))
// gives d again for analyses of every mode and feature set.
#include <gtest/gtest.h>

#include "bindings/analyze/record.h"
#include "bindings/frame/py_ref.h"

namespace kivolt::py {
namespace {

// Runs `code` in __main__ and returns the value of `name` it defines.
PyRef evaluate(const char* code, const char* name) {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  PyObject* globals = PyModule_GetDict(main);      // borrowed
  // Py_file_input runs the code as a module body with one dict as globals and locals, so names it
  // assigns land where the lookup below finds them.
  PyRef result(PyRun_String(code, Py_file_input, globals, globals));
  if (!result) {
    // Printing shows the traceback and clears the error, and the empty PyRef tells the caller that
    // the code failed.
    PyErr_Print();
    return PyRef();
  }
  // PyDict_GetItemString gives a borrowed reference, or null without setting an exception when the
  // name is missing.
  return PyRef::borrow(PyDict_GetItemString(globals, name));
}

TEST(RecordDict, ReadingBackGivesTheSameDict) {
  // Seven analyses of an 8 s 330 Hz tone with a click every 0.5 s cover the modes, several feature
  // lists and a BPM range. The last request asks for each feature that feature_dependencies names.
  // A hand-made dict then adds values such as None scores, chord events, key candidates and tags,
  // for eight dicts in all.
  const PyRef dicts = evaluate(R"(
import numpy as np
import _kivolt
sr = 22050
t = np.arange(sr * 8) / sr
y = (0.2 * np.sin(2 * np.pi * 330 * t)).astype(np.float32)
y += _kivolt.clicks(times=np.arange(0.1, 8, 0.5), length=len(y),
                    click_duration=0.02)
requests = [dict(mode='compact'), dict(mode='playlist'), dict(mode='full'),
            dict(features=['fingerprint', 'loudness', 'silence', 'energy',
                           'acousticness', 'vocalness', 'instrumentalness']),
            dict(mode='full', features=['embedding', 'mood', 'beatgrid',
                                        'key_candidates', 'tempo_curve',
                                        'time_signature']),
            dict(features=[], bpm_min=60.0, bpm_max=180.0),
            dict(mode='full', features=[d['name'] for d in
                                        _kivolt.feature_dependencies()])]
dicts = [_kivolt.analyze_signal(y, **r) for r in requests]
hand_made = {
    'provenance': {'schema_version': 6, 'sample_rate': 44100,
                   'hop_length': 512, 'mode': 'full',
                   'requested_features': ['chords', 'key'],
                   'genre_model_id': 'g1', 'aggression_model_id': 'a'},
    'duration_sec': 1.5, 'bpm': 99.5, 'bpm_raw': 199.0,
    'bpm_confidence': 0.25, 'bpm_candidates': [(99.5, 0.5), (66.0, 0.25)],
    'n_beats': 2, 'beats': [3, 40], 'onset_frames': [1],
    'rms_mean': 0.125, 'rms_max': 0.5, 'loudness_lufs': -14.0,
    'dynamic_range_db': 6.0, 'spectral_centroid_mean': 1000.0,
    'zero_crossing_rate': 0.0625, 'onset_density': 0.5,
    'chord_events': [{'label': 'C', 'start_sec': 0.0, 'end_sec': 1.5}],
    'key': 'C major', 'aggression_score': None,
    'aggression_confidence': 0.75, 'aggression_forcefulness': 0.5,
    'aggression_harshness': None, 'aggression_tension': None,
    'aggression_rhythm': 0.25, 'segments': [
        {'start_sec': 0.0, 'end_sec': 1.5, 'energy': 0.5}],
    'energy_level': 3,
    'key_candidates': [('C major', '8B', 0.75), ('A minor', '8A', 0.5)],
    'tags': {'title': 'T', 'year': 1999},
}
dicts.append(hand_made)
)",
                               "dicts");
  ASSERT_TRUE(dicts);
  const Py_ssize_t n = PyList_Size(dicts.get());
  // Seven analysed dicts plus the hand-made one.
  ASSERT_EQ(n, 8);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* d = PyList_GET_ITEM(dicts.get(), i);
    // Each dict is read into a record and written back; both its contents and its key order must
    // survive the round trip.
    const std::optional<TrackAnalysis> record = analysis_from_dict(d);
    ASSERT_TRUE(record.has_value()) << i;
    PyRef again(result_to_dict(*record));
    ASSERT_TRUE(again);
    // RichCompareBool gives 1 for equal, 0 for unequal and −1 on error, so comparing with 1 also
    // fails on an error.
    EXPECT_EQ(PyObject_RichCompareBool(d, again.get(), Py_EQ), 1) << i;
    // Key order is part of the format.
    PyRef keys(PyDict_Keys(d)), keys_again(PyDict_Keys(again.get()));
    // Dict equality ignores order, so the key lists are compared separately.
    EXPECT_EQ(PyObject_RichCompareBool(keys.get(), keys_again.get(), Py_EQ), 1)
        << i;
  }
}

TEST(RecordDict, MinimalDictReadsAsDefaults) {
  // Only the schema version is given, so every other field read below must take its default.
  const PyRef d = evaluate("minimal = {'provenance': {'schema_version': 6}}",
                           "minimal");
  const std::optional<TrackAnalysis> record = analysis_from_dict(d.get());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->provenance.mode, AnalysisMode::kCompact);
  EXPECT_EQ(record->provenance.sample_rate, 22050u);
  EXPECT_EQ(record->provenance.hop_length, 512u);
  EXPECT_EQ(record->bpm, 0.0f);
  EXPECT_TRUE(record->beats.empty());
  EXPECT_FALSE(record->energy.has_value());
}

}  // namespace
}  // namespace kivolt::py

// Init function of the extension module, linked into this test binary.
extern "C" PyObject* PyInit__kivolt();

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Registering before Py_Initialize makes _kivolt importable as a built-in module.
  PyImport_AppendInittab("_kivolt", &PyInit__kivolt);
  Py_Initialize();
  // Importing the module also imports NumPy's C API for the wrappers.
  kivolt::py::PyRef module(PyImport_ImportModule("_kivolt"));
  // Without the module no test can run, so the binary fails before running any.
  if (!module) {
    PyErr_Print();
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  // Drops the module reference while the interpreter is still alive, since Py_Finalize follows.
  module = kivolt::py::PyRef();
  Py_Finalize();
  return status;
}
