/*
 * Adapts the library's parse_config for Python callers by turning each rejection into a set
 * exception and an empty optional.
 */
#include "bindings/analyze/config.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/error/raise.h"

namespace kivolt::py {

std::optional<AnalysisConfig> parse_config(
    const std::string& mode,
    const std::optional<std::vector<std::string>>& features,
    std::optional<float> bpm_min, std::optional<float> bpm_max,
    const std::optional<std::string>& genre_model,
    const std::optional<std::string>& vocalness_model) {
  // The mode is checked first. An unknown mode ends the call before the features or model files
  // are examined.
  const std::optional<AnalysisMode> parsed = analysis_mode_from_str(mode);
  if (!parsed) {
    raise_value_error(invalid_mode_message(mode));
    return std::nullopt;
  }
  Result<AnalysisConfig> config = kivolt::parse_config(
      *parsed, features, bpm_min, bpm_max, genre_model, vocalness_model);
  if (!config.ok()) {
    // The library's failure is raised as its mapped Python exception. nullopt then tells the
    // caller that an exception is set.
    raise_failure(std::move(config).failure());
    return std::nullopt;
  }
  return std::move(config).value();
}

}  // namespace kivolt::py
