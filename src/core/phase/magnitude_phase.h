// The two steps every Griffin-Lim style reconstruction shares: a magnitude
// spectrogram given the fixed pseudo-random starting phases, and a magnitude
// given the phases of the last analysis.
//
// Thread safety: pure functions.
#pragma once

#include <complex>

#include "util/matrix.h"

namespace kivolt {

// mag with one random phase per element, drawn in row-major order. With
// `real_edge_bins` (the spectrum of a real signal) the first and last rows
// keep only their real part.
Matrix<std::complex<float>> random_phase_start(MatrixView<float> mag,
                                               bool real_edge_bins);

// Sets `out` to mag (its first analysed.cols columns at most) with the
// phases of the finite `analysed`; an element analysed as 0 takes phase 0.
// With `real_edge_bins` the first and last rows keep only the real part.
// `out` keeps its storage when it already has the size, so a loop can reuse
// one matrix.
void impose_magnitude(MatrixView<float> mag,
                      MatrixView<std::complex<float>> analysed,
                      bool real_edge_bins, Matrix<std::complex<float>>& out);

}  // namespace kivolt
