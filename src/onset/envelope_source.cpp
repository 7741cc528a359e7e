/*
 * Chooses an onset envelope: a given envelope wins and is copied even when a signal is also given.
 * Otherwise the signal's onset strength is computed, and with neither input it fails with the
 * caller's reason.
 */
#include "onset/envelope_source.h"

#include <string>

#include "onset/onset_strength.h"

namespace kivolt {

Result<std::vector<float>> envelope_or_onset_strength(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, std::string_view missing_reason) {
  if (onset_envelope) {
    return std::vector<float>(onset_envelope->begin(), onset_envelope->end());
  }
  if (!y) {
    return KivoltError::invalid_parameter("y", std::string(missing_reason));
  }
  return onset_strength(*y, sr, hop_length);
}

}  // namespace kivolt
