// The response of one octave of constant-Q bands: the octave's kernel bank
// applied to the rectangular-window STFT of the (decimated) signal.
//
// Thread safety: pure function. The frames are spread over the process-wide
// worker pool, and each range's bands formed on the thread that transformed
// its frames.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "core/spectrum.h"
#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// R[l][t] = sum_m bank[l][m] S[m][t] for the bands `freqs` (Hz) at `rate`,
// where S is the centred, zero-padded STFT of `signal` with hop `hop_length`
// and a rectangular window of n_fft samples, the smallest power of two that
// holds the longest kernel and two hops, into rows first_row ... first_row
// + freqs.size() - 1 of `out`, one column per frame; the signal is scanned
// for non-finite samples as `check` says. Errors: those of the STFT (hop 0,
// empty or non-finite signal) and of build_cq_filterbank; InvalidParameter
// "bins_per_octave" when the bank would not fit in memory; an InternalFault
// when out has not one column per frame or too few rows.
Status octave_response(std::span<const float> signal, SampleCheck check,
                       float rate, size_t hop_length,
                       std::span<const float> freqs, float filter_scale,
                       float gamma, float alpha,
                       Matrix<std::complex<float>>& out, size_t first_row);

}  // namespace kivolt
