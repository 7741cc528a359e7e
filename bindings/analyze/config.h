// The Python side of building an AnalysisConfig for the analysis entry points
// (analyze_file, analyze_signal, analyze_batch, augment_analysis): the mode
// text is checked here because its rejection is a plain ValueError rather
// than a library error; everything else is the library's parse_config.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analyze/config.h"

namespace kivolt::py {

// The configuration of one call; none with a Python exception set: ValueError
// "Invalid mode '{mode}'. ..." for an unknown mode (nothing else examined),
// else the mapped error of a model file that cannot be used.
std::optional<AnalysisConfig> parse_config(
    const std::string& mode,
    const std::optional<std::vector<std::string>>& features,
    std::optional<float> bpm_min, std::optional<float> bpm_max,
    const std::optional<std::string>& genre_model,
    const std::optional<std::string>& vocalness_model);

}  // namespace kivolt::py
