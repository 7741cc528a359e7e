"""STFT and inverse STFT of _kivolt against a plain NumPy implementation.

Run from the project root:

    .venv/bin/python bench/stft.py

Both sides compute the same thing on a 3-minute 22050 Hz signal with the
default settings (n_fft 2048, hop 512, periodic Hann window, centred zero
padding, complex64 spectra) in the same run; each is timed as the best of a
few repeats after a warm-up call, and the results are checked to agree to
float32 tolerance. The last line is the STFT speed ratio, the line before it
the inverse STFT's.

Two spectrogram operations are timed the same way against NumPy versions of
their algorithms: Griffin-Lim (32 iterations on the magnitude of 30 s; the
NumPy side is given its random-phase start ready made, which the Python
generator would take far longer to draw than the whole reconstruction) and
PCEN with the default settings on the magnitude of the 3-minute signal.
"""

import numpy as np

import _kivolt
from common import best_time

SAMPLE_RATE = 22050
SECONDS = 180
N_FFT = 2048
HOP = N_FFT // 4
REPEATS = 7


def periodic_hann(n):
    return (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)).astype(np.float32)


WINDOW = periodic_hann(N_FFT)


def numpy_stft(y):
    padded = np.pad(y, N_FFT // 2)
    frames = np.lib.stride_tricks.sliding_window_view(padded, N_FFT)[::HOP]
    # float32 frames give complex64 bins; transposed to (bins, frames).
    return np.fft.rfft(frames * WINDOW, axis=1).T


def numpy_istft(s, length):
    n_frames = s.shape[1]
    frames = np.fft.irfft(s.T, n=N_FFT, axis=1) * WINDOW
    total = HOP * (n_frames - 1) + N_FFT
    out = np.zeros(total, np.float32)
    w_sum = np.zeros(total, np.float32)
    # Overlap-add as N_FFT / HOP shifted copies of the frames laid end to end.
    blocks = frames.reshape(n_frames, N_FFT // HOP, HOP)
    window_blocks = (WINDOW * WINDOW).reshape(N_FFT // HOP, HOP)
    for k in range(N_FFT // HOP):
        out[k * HOP:k * HOP + n_frames * HOP] += blocks[:, k].reshape(-1)
        w_sum[k * HOP:k * HOP + n_frames * HOP] += np.tile(window_blocks[k],
                                                           n_frames)
    covered = w_sum > np.finfo(np.float32).tiny
    out[covered] /= w_sum[covered]
    start = N_FFT // 2
    return out[start:min(total, length + start)]


def compare(name, ours, theirs, args_ours, args_theirs, scale,
            tolerance=1e-5):
    a = ours(*args_ours)
    b = theirs(*args_theirs)
    if a.shape != b.shape:
        raise SystemExit(f'{name}: shapes differ: {a.shape} vs {b.shape}')
    error = float(np.abs(a - b).max()) / scale
    if error > tolerance:
        raise SystemExit(f'{name}: results differ (relative error {error:.2e})')
    t_ours = best_time(ours, *args_ours, repeats=REPEATS)
    t_theirs = best_time(theirs, *args_theirs, repeats=REPEATS)
    print(f'{name}: kivolt {t_ours * 1e3:.1f} ms, numpy {t_theirs * 1e3:.1f} '
          f'ms, relative difference {error:.1e}')
    return t_theirs / t_ours


GRIFFINLIM_SECONDS = 30
GRIFFINLIM_ITERATIONS = 32
MASK64 = (1 << 64) - 1


def random_phase_start(mag):
    """mag with the xorshift64 phases (state 42) Griffin-Lim starts from;
    the edge bins keep only their real part."""
    state = 42
    theta = np.empty(mag.size, np.float32)
    for i in range(mag.size):
        state ^= (state << 13) & MASK64
        state ^= state >> 7
        state ^= (state << 17) & MASK64
        theta[i] = (np.float32(np.uint64(state)) * np.float32(2.0 ** -64)
                    * np.float32(2)) * np.float32(np.pi)
    theta = theta.reshape(mag.shape)
    c = (mag * np.cos(theta) + 1j * (mag * np.sin(theta))).astype(np.complex64)
    c[[0, -1]] = c[[0, -1]].real
    return c


def numpy_griffinlim(mag, start):
    c = start
    length = HOP * (mag.shape[1] - 1)
    for _ in range(GRIFFINLIM_ITERATIONS):
        analysed = numpy_stft(numpy_istft(c, length))
        norm = np.abs(analysed)
        phase = np.where(norm == 0, np.complex64(1),
                         analysed / np.where(norm == 0, np.float32(1), norm))
        phase[[0, -1]] = phase[[0, -1]].real
        c = (mag * phase).astype(np.complex64)
    return numpy_istft(c, length)


def numpy_pcen(s, sr=22050.0, hop_length=512, gain=0.98, bias=2.0,
               power=0.5, time_constant=0.06, eps=1e-6):
    f32 = np.float32
    r = np.exp(f32(-1) / ((f32(sr) * f32(time_constant)) / f32(hop_length)))
    # The smoother runs along time over contiguous frames of all bins.
    frames = np.ascontiguousarray(s.T)
    m = np.empty_like(frames)
    m[0] = frames[0]
    for t in range(1, len(frames)):
        m[t] = frames[t] * (f32(1) - r) + m[t - 1] * r
    return ((s / (m.T + f32(eps)) ** f32(gain) + f32(bias)) ** f32(power)
            - f32(bias) ** f32(power))


def main():
    y = np.random.default_rng(0).standard_normal(
        SAMPLE_RATE * SECONDS).astype(np.float32)
    print(f'{SECONDS} s at {SAMPLE_RATE} Hz, n_fft {N_FFT}, hop {HOP}, '
          f'best of {REPEATS}')
    s = _kivolt.stft(y)
    stft_ratio = compare('stft', _kivolt.stft, numpy_stft, (y,), (y,),
                         float(np.abs(s).max()))
    istft_ratio = compare(
        'istft', lambda m: _kivolt.istft(m, length=len(y)), numpy_istft,
        (s,), (s, len(y)), float(np.abs(y).max()))
    mag = np.abs(_kivolt.stft(y[:SAMPLE_RATE * GRIFFINLIM_SECONDS]))
    start = random_phase_start(mag)
    griffinlim_ratio = compare(
        f'griffinlim ({GRIFFINLIM_ITERATIONS} iterations, '
        f'{GRIFFINLIM_SECONDS} s)',
        lambda m: _kivolt.griffinlim(m, n_iter=GRIFFINLIM_ITERATIONS),
        numpy_griffinlim, (mag,), (mag, start), float(np.abs(y).max()),
        # Rounding differences grow a little over the iterations.
        tolerance=1e-3)
    power = np.abs(s)
    pcen_ratio = compare(f'pcen ({SECONDS} s)', _kivolt.pcen, numpy_pcen,
                         (power,), (power,), 1.0)
    print(f'griffinlim: ratio numpy/kivolt = {griffinlim_ratio:.2f}')
    print(f'pcen: ratio numpy/kivolt = {pcen_ratio:.2f}')
    print(f'istft: ratio numpy/kivolt = {istft_ratio:.2f}')
    print(f'ratio numpy/kivolt = {stft_ratio:.2f}')


if __name__ == '__main__':
    main()
