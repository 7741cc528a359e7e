// Wrappers of the aggression entry points, whose records are dicts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bindings/frame/args.h"

namespace kivolt::py::wrappers {

// `sr` is converted but not used: files are always read at 22050 Hz.
PyObject* analyze_aggression_file(std::string path, uint32_t sr);
PyObject* analyze_aggression_signal(std::span<const float> y, uint32_t sr);
PyObject* analyze_aggression_batch(std::vector<std::string> paths, uint32_t sr);
// A frame wrapper: an `embedding_version` left at its default is absent.
PyObject* aggression_score(Args& args);

}  // namespace kivolt::py::wrappers
