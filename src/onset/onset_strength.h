// Onset strength envelopes: one value per frame of `hop_length` samples,
// rising where new sound events begin. The mel spectral flux is the rhythm
// front end of the library; energy flux, phase deviation and complex-domain
// deviation are alternatives for callers.
//
// Envelopes are padded at the front so that index i lines up with the centre
// of frame i - pad: pad = 2048 / (2 hop_length) zeros, or none for hops
// above 1024. Envelopes of too few frames are that many zeros, unpadded.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

enum class OnsetMethod { kSpectralFlux, kEnergy, kPhase, kComplex };

// The method named by `text` (ASCII case-insensitive): "spectral_flux",
// "spectralflux", "flux", "energy", "rms", "phase", "complex".
std::optional<OnsetMethod> parse_onset_method(std::string_view text);

// Mean over the rows (bands) of a dB spectrogram of the positive change from
// frame t - 1 to frame t (t >= 1): the spectral flux.
float spectral_flux(const Matrix<float>& db, size_t t);

// Mean positive dB change over 128 mel bands between consecutive frames.
// Errors: InvalidParameter "hop_length" (0), mel spectrogram errors.
Result<std::vector<float>> onset_strength(std::span<const float> y,
                                          uint32_t sr, size_t hop_length);

// The envelope of `method`; `sr` only matters for the spectral flux.
// Errors: those of onset_strength, or of the STFT for the other methods.
Result<std::vector<float>> onset_strength_method(std::span<const float> y,
                                                 uint32_t sr,
                                                 size_t hop_length,
                                                 OnsetMethod method);

}  // namespace kivolt
