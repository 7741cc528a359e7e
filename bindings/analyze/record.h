// The dict form of a TrackAnalysis, the format callers persist: keys in a
// fixed order, optional keys written only when present.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "analyze/track_analysis.h"

namespace kivolt::py {

// A new dict for `record`, or null with the interpreter's exception set.
PyObject* result_to_dict(const TrackAnalysis& record);

// The record a cached analysis dict holds (as written by result_to_dict of
// this or an earlier version); none with ValueError set when a required
// field is missing or a field has the wrong type.
std::optional<TrackAnalysis> analysis_from_dict(PyObject* dict);

}  // namespace kivolt::py
