// The overlap-add of the inverse short-time Fourier transform: frames
// synthesised from their spectra, windowed and added every hop samples,
// normalised by the overlap-added squared window.
//
// Every output sample is 0 plus its frames' windowed samples in increasing
// frame order, then divided by its window sum, whatever the number of
// threads: the frames are shared out on the worker pool in segments that
// each add into their own samples, and the first frames of a segment keep
// what they add to the samples the segment before also reaches, which is
// added after that segment's own frames.
//
// Thread safety: pure function; `source` is called from several threads at
// once for distinct frames.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <span>

#include "core/fft.h"
#include "error/kivolt_error.h"

namespace kivolt {

// Writes the spectra (n_fft / 2 + 1 bins each) of frames first ...
// first + spectra.size() - 1 into spectra, in order. Called from several
// threads at once for distinct frames, a few frames at a time.
using SpectrumSource = std::function<void(
    size_t first, std::span<FftVector<std::complex<float>>> spectra)>;

// Samples [start, start + out.size()) of the overlap-add of n_frames frames
// (hop (n_frames - 1) + n_fft samples, n_fft = window.size()) into out.
// Frame t, the inverse transform of source's spectrum t times the window
// and 1/n_fft, starts at sample t hop; a sample whose summed squared window
// is not a normal number is left as the frames' sum. Error: Fft when no
// transform of n_fft samples can be planned.
Status overlap_add(const SpectrumSource& source, size_t n_frames,
                   std::span<const float> window, size_t hop, size_t start,
                   std::span<float> out);

// Divides samples [start, start + out.size()) of an overlap-add of n_frames
// frames every hop samples with `window` by their summed squared window,
// where that sum is a normal number: the last step of overlap_add, for
// frames added otherwise.
void normalize_overlap_add(std::span<const float> window, size_t hop,
                           size_t n_frames, size_t start,
                           std::span<float> out);

}  // namespace kivolt
