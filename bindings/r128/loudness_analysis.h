// The wrapper of the batch analysis that measures each file's EBU R128
// loudness from the analysis' own decode.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

// A list with one (entry, measurement) pair per path, in order: the entry
// analyze_batch gives (the record with its "path", or the error dict), the
// measurement the dict measure_file gives for the same file and mono_sr
// (with the mono signal as 16-bit PCM bytes, `mono_pcm16`, when asked),
// None for a file that failed. The interpreter lock is released while the
// files decode and are analysed.
PyObject* analyze_batch_with_loudness(Args& args);

}  // namespace kivolt::py::wrappers
