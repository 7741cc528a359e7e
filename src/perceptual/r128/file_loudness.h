// The EBU R128 values of an audio file, measured on its own channels at its
// own rate while it decodes, so that neither the file nor its channels are
// ever held whole; optionally, from the same decode, its mono mix at
// another rate (the signal `load` gives, for a caller that needs both).
//
// Thread safety: reentrant; several files may be measured at once.
#pragma once

#include <cstdint>
#include <string>

#include "error/kivolt_error.h"
#include "perceptual/r128/loudness_sink.h"

namespace kivolt {

// Measures the file at `path` (".wav" through the WAV reader, every other
// name through the general decoder, as `load` reads them) and, when
// `mono_rate` is not 0, keeps its channels' mean resampled to `mono_rate`.
// The readers' and the resampler's errors.
Result<FileLoudness> measure_file_loudness(const std::string& path,
                                           uint32_t mono_rate);

}  // namespace kivolt
