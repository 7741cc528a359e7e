// The dict form of a TrackAnalysis, the format callers persist: keys in a
// fixed order, optional keys written only when present.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "analyze/track_analysis.h"

namespace kivolt::py {

// A new dict for `record`, or null with the interpreter's exception set.
PyObject* result_to_dict(const TrackAnalysis& record);

}  // namespace kivolt::py
