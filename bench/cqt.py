"""Constant-Q transform of _kivolt against a NumPy implementation of the same
octave-wise algorithm.

Run from the project root:

    .venv/bin/python bench/cqt.py

Both sides compute the 84-bin, 12-bins-per-octave transform (hop 512, fmin
C1) of a 3-minute 22050 Hz signal in the same run: per octave, the kernel
bank, a rectangular-window centred STFT, the bank product and a decimation
by two. Each is timed as the best of a few repeats after a warm-up call, and
the results are checked to agree to float32 tolerance. The last line is the
speed ratio.
"""
import math

import numpy as np

import _kivolt
from common import best_time

SAMPLE_RATE = 22050
SECONDS = 180
HOP = 512
N_BINS = 84
BINS_PER_OCTAVE = 12
FMIN = np.float32(32.7032)
REPEATS = 5
f32 = np.float32
TWO_PI = f32(6.2831855)


def kernel_bank(freqs, n_fft, sr, alpha):
    q = f32(1.0) / alpha
    bank = np.zeros((len(freqs), n_fft // 2 + 1), np.complex64)
    for row, f in enumerate(freqs):
        length = q * sr / f
        taps = int(math.ceil(length))
        m = np.arange(taps, dtype=f32)
        window = (f32(0.5) - f32(0.5) * np.cos(TWO_PI * m / f32(max(taps - 1, 1)))
                  if taps > 1 else np.ones(1, f32))
        phase = (m / sr) * (f * TWO_PI)
        kernel = np.zeros(n_fft, np.complex64)
        start = (n_fft - taps) // 2
        kernel[start:start + taps] = (window * np.cos(phase) / length
                                      + 1j * (window * np.sin(phase) / length))
        bank[row] = np.fft.fft(kernel)[:n_fft // 2 + 1]
    return bank


def numpy_cqt(y):
    alpha = f32(np.exp2(f32(1) / f32(BINS_PER_OCTAVE)) - f32(1))
    freqs = np.exp2(np.arange(N_BINS, dtype=f32) / f32(BINS_PER_OCTAVE)) * FMIN
    n_octaves = -(-N_BINS // BINS_PER_OCTAVE)
    signal, rate, hop = y, f32(SAMPLE_RATE), HOP
    responses = []
    for i in range(n_octaves):
        lo = (n_octaves - i - 1) * BINS_PER_OCTAVE
        octave = freqs[lo:min(N_BINS, lo + BINS_PER_OCTAVE)]
        longest = int(math.ceil(max((f32(1) / alpha) * rate / octave)))
        n_fft = 1 << (max(longest, 2 * hop) - 1).bit_length()
        padded = np.pad(signal, n_fft // 2)
        frames = np.lib.stride_tricks.sliding_window_view(padded, n_fft)[::hop]
        spectra = np.fft.rfft(frames, axis=1).T
        responses.append(kernel_bank(octave, n_fft, rate, alpha) @ spectra)
        if i + 1 < n_octaves and hop % 2 == 0:
            signal, rate, hop = signal[::2][:len(signal) // 2], rate * f32(0.5), hop // 2
    n_frames = min(r.shape[1] for r in responses)
    return np.vstack([r[:, :n_frames] for r in reversed(responses)])


def main():
    rng = np.random.default_rng(0)
    y = rng.standard_normal(SAMPLE_RATE * SECONDS).astype(f32)
    print(f'{SECONDS} s at {SAMPLE_RATE} Hz, {N_BINS} bins, hop {HOP}, '
          f'best of {REPEATS}')
    ours = _kivolt.cqt(y, n_bins=N_BINS, bins_per_octave=BINS_PER_OCTAVE)
    theirs = numpy_cqt(y)
    if ours.shape != theirs.shape or theirs.dtype != np.complex64:
        raise SystemExit(f'shapes differ: {ours.shape} vs {theirs.shape} '
                         f'({theirs.dtype})')
    error = float(np.abs(ours - theirs).max() / np.abs(theirs).max())
    if error > 1e-4:
        raise SystemExit(f'results differ (relative error {error:.2e})')
    t_ours = best_time(_kivolt.cqt, y, repeats=REPEATS)
    t_theirs = best_time(numpy_cqt, y, repeats=REPEATS)
    print(f'cqt: kivolt {t_ours * 1e3:.1f} ms, numpy {t_theirs * 1e3:.1f} ms, '
          f'relative difference {error:.1e}')
    print(f'ratio numpy/kivolt = {t_theirs / t_ours:.2f}')


if __name__ == '__main__':
    main()
