// Frame-wise spectral features: the mel spectrogram, MFCCs, the chroma
// spectrogram, the spectral centroid and the frame RMS. Each takes either a
// signal `y` or a precomputed spectrogram `S` (S wins when both are given);
// features have one column per frame.
//
// Thread safety: pure functions. chroma_stft, spectral_centroid and rms
// spread their frames over the worker pool; the others run on the calling
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

using OptionalSignal = std::optional<std::span<const float>>;
using OptionalSpectrogram = std::optional<MatrixView<float>>;

// Mel spectrogram (n_mels, n_frames) with a Slaney-normalised mel bank. From
// S (a power or magnitude spectrogram of n_fft/2 + 1 rows): bank · S. From y:
// centred, Hann-windowed frames of n_fft samples raised to `power`, summed per
// band without storing the linear spectrogram. Errors: InvalidParameter "y/S"
// (neither), "S" (another row count than n_fft/2 + 1), "hop_length" (0 with
// y), "n_fft" or "n_mels" (sizes beyond memory); InsufficientData (padded y
// shorter than n_fft).
Result<Matrix<float>> melspectrogram(OptionalSignal y, OptionalSpectrogram s,
                                     float sr, size_t n_fft, size_t hop_length,
                                     size_t n_mels, float fmin, float fmax,
                                     float power);

// Orthonormal DCT-II of the dB mel power spectrogram (S, or that of y):
// (min(n_mfcc, bands), n_frames). Errors as melspectrogram.
Result<Matrix<float>> mfcc(OptionalSignal y, OptionalSpectrogram s, float sr,
                           size_t n_mfcc, size_t n_fft, size_t hop_length,
                           size_t n_mels, float fmin, float fmax);

// Chroma spectrogram (n_chroma, n_frames) of the power spectrogram (S, or
// that of y), each column scaled to a maximum of 1. Error: InvalidParameter
// "y/S" (neither).
Result<Matrix<float>> chroma_stft(OptionalSignal y, OptionalSpectrogram s,
                                  float sr, size_t n_fft, size_t hop_length,
                                  size_t n_chroma, float tuning);

// Magnitude-weighted mean frequency in Hz of each frame, (1, n_frames); 0
// for silent frames. Error: InvalidParameter "y/S" (neither).
Result<Matrix<float>> spectral_centroid(OptionalSignal y, OptionalSpectrogram s,
                                        float sr, size_t n_fft,
                                        size_t hop_length);

// Root mean square of each centred frame of y (no window), or
// sqrt(mean of each column) of S, (1, n_frames). Error: InvalidParameter
// "y/S" (neither), "hop_length" (0 with y).
Result<Matrix<float>> rms(OptionalSignal y, OptionalSpectrogram s,
                          size_t frame_length, size_t hop_length);

}  // namespace kivolt
