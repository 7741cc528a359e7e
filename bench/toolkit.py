"""The toolkit functions one at a time against NumPy transcriptions of the
same computations.

Run from the project root:

    .venv/bin/python bench/toolkit.py [--minutes 3 30] [--only stft,icqt]

Each function runs with its default parameters on a synthesised tune of 3
and of 30 minutes at 22050 Hz (`load` on 3 minutes of stereo at 44.1 kHz in
MP3 and FLAC, against the ffmpeg command decoding to f32le). The NumPy side
computes what the library's definition says, vectorised the way a NumPy
user would write it (whole-array operations, `np.fft`, matrix products);
long transforms run in blocks of frames so that 30 minutes fit in memory.
The two sides alternate call by call after a warm-up call each; the shortest
CPU time (time.process_time, which counts every thread of the process, the
worker pool's included; ffmpeg's time is that of the child process) and the
shortest wall time of each side are kept. Each line gives the CPU-time and
wall-time ratios NumPy / kivolt (ffmpeg / kivolt for `load`; the goal there
is a ratio of at least 1 / 1.1) and the largest difference of the results
relative to their largest magnitude.
"""
import argparse
import math
import os
# NumPy's BLAS threads spin after a product and would charge their CPU time to
# whichever call comes next; one thread does the same work.
os.environ.setdefault('OPENBLAS_NUM_THREADS', '1')
import pathlib
import resource
import tempfile
import time

import numpy as np

import _kivolt
import kivolt
from common import (ffmpeg, ffmpeg_decode, kivolt_decode, music_piece,
                    write_wav16)
from cqt import kernel_bank, numpy_cqt

SAMPLE_RATE = 22050
N_FFT = 2048
HOP = 512
f32 = np.float32
TWO_PI = f32(6.2831855)
TINY = np.finfo(np.float32).tiny


def periodic_hann(n):
    i = np.arange(n, dtype=f32)
    return (f32(0.5) - f32(0.5) * np.cos(TWO_PI * i / f32(n))).astype(f32)


WINDOW = periodic_hann(N_FFT)


# Framing, transforms and overlap-add.

def stft(y, n_fft=N_FFT, hop=HOP, window=None):
    window = periodic_hann(n_fft) if window is None else window
    padded = np.pad(y, n_fft // 2)
    frames = np.lib.stride_tricks.sliding_window_view(padded, n_fft)[::hop]
    return np.fft.rfft(frames * window, axis=1).T


def power(s, p):
    return (s.real * s.real + s.imag * s.imag) if p == 2 else np.abs(s)


def istft_from(frame_block, n_frames, n_fft, hop, length=None, block=512):
    """Overlap-add of the windowed frames frame_block(first, last) gives
    (last - first rows of n_fft samples), normalised by the summed squared
    Hann window and trimmed as a centred inverse STFT."""
    window = periodic_hann(n_fft)
    shifts = n_fft // hop
    total = hop * (n_frames - 1) + n_fft
    out = np.zeros(total, f32)
    for first in range(0, n_frames, block):
        frames = frame_block(first, min(n_frames, first + block)) * window
        count = len(frames)
        parts = frames.reshape(count, shifts, hop)
        for k in range(shifts):
            start = (first + k) * hop
            out[start:start + count * hop] += parts[:, k].reshape(-1)
    w_sum = np.zeros(total, f32)
    squares = (window * window).reshape(shifts, hop)
    for k in range(shifts):
        w_sum[k * hop:k * hop + n_frames * hop] += np.tile(squares[k], n_frames)
    covered = w_sum > TINY
    out[covered] /= w_sum[covered]
    start = n_fft // 2
    end = total - start if length is None else min(total, length + start)
    return out[start:end]


def istft(s, length=None):
    n_fft = 2 * (s.shape[0] - 1)
    return istft_from(lambda a, b: np.fft.irfft(s[:, a:b].T, n=n_fft, axis=1),
                      s.shape[1], n_fft, n_fft // 4, length)


# The functions, with the library's defaults.

def icqt(c, n_bins_per_octave=12, fmin=f32(32.7032)):
    alpha = f32(np.exp2(f32(1) / f32(n_bins_per_octave)) - f32(1))
    freqs = np.exp2(np.arange(c.shape[0], dtype=f32)
                    / f32(n_bins_per_octave)) * fmin
    longest = math.ceil((f32(1) / alpha) * f32(SAMPLE_RATE) / freqs[0])
    n_fft = max(1 << (longest - 1).bit_length(), 2 * HOP)
    spread = np.ascontiguousarray(
        kernel_bank(freqs, n_fft, f32(SAMPLE_RATE), alpha).conj().T)

    def frames(a, b):
        d = spread @ c[:, a:b]
        d[0].imag = 0
        d[-1].imag = 0
        return np.fft.irfft(d.T, n=n_fft, axis=1)
    return istft_from(frames, c.shape[1], n_fft, HOP, block=128)


def phase_vocoder(d, rate):
    bins, n = d.shape
    n_fft = 2 * (bins - 1)
    n_out = int(math.ceil(f32(n - 1) / f32(rate))) + 1
    steps = np.arange(n_out, dtype=f32) * f32(rate)
    i0 = np.floor(steps).astype(np.int64)
    a = steps - i0.astype(f32)
    magnitude, phase = np.abs(d), np.angle(d)
    advance = ((np.arange(bins, dtype=f32) * TWO_PI) * f32(n_fft // 4)
               / f32(n_fft))[:, None]
    inner = np.flatnonzero(i0 + 1 < n)
    lo, frac = i0[inner], a[inner]
    m = magnitude[:, lo + 1] * frac + magnitude[:, lo] * (f32(1) - frac)
    dp = phase[:, lo + 1] - phase[:, lo] - advance
    step = dp - TWO_PI * np.round(dp / TWO_PI) + advance
    # Accumulated in frame order, as the definition adds step by step.
    phi = np.cumsum(np.concatenate([phase[:, :1], step], axis=1), axis=1,
                    dtype=f32)
    out = np.zeros((bins, n_out), np.complex64)
    out[:, inner] = m * np.exp(1j * phi[:, :-1])
    last = np.flatnonzero(i0 == n - 1)
    if len(last):
        out[:, last] = (magnitude[:, n - 1:n] * np.exp(1j * phi[:, -1:]))
    return out


def resample(x, in_rate, out_rate):
    g = math.gcd(in_rate, out_rate)
    c = math.ceil(f32(1024) / f32(in_rate // g))
    n_in, n_out = c * in_rate // g, c * out_rate // g

    def cutoff(n):
        n = f32(n)
        return f32(1) / (f32(1) + f32(13.745203) / n + f32(121.73533) / (n * n)
                         + f32(5964.163) / (n * n * n))
    fc = cutoff(n_out) * f32(n_out) / f32(n_in) if n_out < n_in else cutoff(n_in)
    i = np.arange(n_in)
    w = (0.35875 - 0.48829 * np.cos(2 * np.pi * i / n_in)
         + 0.14128 * np.cos(4 * np.pi * i / n_in)
         - 0.01168 * np.cos(6 * np.pi * i / n_in)).astype(f32) ** 2
    taps = (np.sinc((i - n_in // 2).astype(f32) * fc) * w).astype(f32)
    taps = np.concatenate([taps / taps.sum() / f32(2 * n_in),
                           np.zeros(n_in, f32)])
    response = np.fft.rfft(taps)
    length = math.ceil(len(x) * (out_rate / in_rate))
    delay = n_out // 2
    chunks = max(1, -(-len(x) // n_in))
    chunks = max(chunks, -(-(delay + length) // n_out))
    blocks = np.zeros((chunks, 2 * n_in), f32)
    blocks[:, :n_in] = np.pad(x, (0, chunks * n_in - len(x))).reshape(chunks, n_in)
    spectra = np.fft.rfft(blocks, axis=1) * response
    wide = np.zeros((chunks, n_out + 1), np.complex64)
    keep = min(n_in, n_out) + 1
    wide[:, :keep] = spectra[:, :keep]
    frames = np.fft.irfft(wide, n=2 * n_out, axis=1) * f32(2 * n_out)
    out = frames[:, :n_out].copy()
    out[1:] += frames[:-1, n_out:]
    return out.reshape(-1)[delay:delay + length]


def piptrack(y):
    m = np.abs(stft(y))
    freq = np.arange(N_FFT // 2 + 1, dtype=f32) * f32(SAMPLE_RATE) / f32(N_FFT)
    pitches = np.zeros_like(m)
    magnitudes = np.zeros_like(m)
    left, mid, right = m[:-2], m[1:-1], m[2:]
    peaks = (left < mid) & (right < mid)
    with np.errstate(divide='ignore', invalid='ignore'):
        a, b, c = np.log(left), np.log(mid), np.log(right)
        den = f32(2) * (a - f32(2) * b + c)
        pitch = freq[1:-1, None] + ((a - c) / den) * f32(SAMPLE_RATE) / f32(N_FFT)
    keep = peaks & (np.abs(den) > 1e-10) & (pitch > 0)
    pitches[1:-1][keep] = pitch[keep]
    magnitudes[1:-1][keep] = mid[keep]
    return pitches, magnitudes


def estimate_tuning(y):
    pitches = piptrack(y)[0]
    p = pitches[pitches > 0]
    m = f32(12) * np.log2(p / f32(440)) + f32(69)
    deviation = np.sort(m - np.trunc(m + np.copysign(f32(0.5), m)))
    return np.float32(deviation[len(deviation) // 2])


def zero_crossings(y):
    z = np.where(np.abs(y) <= 0, f32(0), y)
    p, q = z[:-1], z[1:]
    return np.concatenate([[False], ((p > 0) & (q <= 0)) | ((q > 0) & (p <= 0))])


YIN = dict(fmin=65.0, fmax=2100.0, sr=SAMPLE_RATE, frame_length=2048)


def yin(y, fmin, fmax, sr, frame_length, trough_threshold=f32(0.1)):
    """The difference function as energies minus twice the autocorrelation
    (one real FFT per frame), the way NumPy computes it fastest."""
    hop = frame_length // 4
    min_p = int(math.floor(f32(sr) / f32(fmax)))
    max_p = int(math.ceil(f32(sr) / f32(fmin)))
    frames = np.lib.stride_tricks.sliding_window_view(y, frame_length)[::hop]
    n_fft = 1 << (2 * frame_length - 1).bit_length()
    spectra = np.fft.rfft(frames, n=n_fft, axis=1)
    acf = np.fft.irfft(spectra.real ** 2 + spectra.imag ** 2, n=n_fft,
                       axis=1)[:, 1:max_p + 1]
    energy = np.cumsum(frames * frames, axis=1, dtype=f32)
    total = energy[:, -1:]
    lags = np.arange(1, max_p + 1)
    # sum of x[j]^2 over j < W - tau plus sum of x[j + tau]^2 over the same j.
    d = energy[:, frame_length - 1 - lags] + (total - energy[:, lags - 1]) - 2 * acf
    running = np.cumsum(d, axis=1, dtype=f32)
    with np.errstate(divide='ignore', invalid='ignore'):
        c = np.where(running > 0, d * lags.astype(f32) / running, f32(1))
    c = np.concatenate([np.ones((len(c), 1), f32), c], axis=1)
    n = len(c)
    taus = np.arange(min_p, max_p)
    here = c[:, taus]
    found = ((here < c[:, taus - 1]) & (here < trough_threshold)
             & (here <= c[:, taus + 1]))
    rows = np.arange(n)
    first = taus[np.argmax(found, axis=1)]
    a, b, cc = c[rows, first - 1], c[rows, first], c[rows, first + 1]
    den = f32(2) * (a - f32(2) * b + cc)
    with np.errstate(divide='ignore', invalid='ignore'):
        shift = np.where(np.abs(den) < 1e-15, f32(0), (a - cc) / den)
    refined = f32(sr) / (first + shift)
    lowest = taus[np.argmin(here, axis=1)]
    fallback = np.where(here.min(axis=1) < 1, f32(sr) / lowest.astype(f32), np.nan)
    return np.where(found.any(axis=1), refined, fallback).astype(f32)


def chroma_bank(n_chroma=12, tuning=0.0):
    bins = N_FFT // 2 + 1
    k = np.arange(bins + 1, dtype=f32)
    f = k * f32(SAMPLE_RATE) / f32(N_FFT)
    ref = f32(2 ** (tuning / n_chroma) * 440 * 0.0625)
    with np.errstate(divide='ignore'):
        q = np.where(f > 0, f32(n_chroma) * np.log2(f / ref), f32(0))
    half = f32(round(0.5 * n_chroma))
    shift = f32(3 * (n_chroma // 12))
    width = np.maximum(q[2:] - q[1:-1], f32(1))
    classes = np.arange(n_chroma, dtype=f32)[:, None]
    x = ((q[None, 1:-1] - (classes + shift)) + half) + f32(10 * n_chroma)
    d = np.mod(x, f32(n_chroma)) - half
    bank = np.zeros((n_chroma, bins), f32)
    bank[:, 1:] = np.exp(f32(-0.5) * (f32(2) * d / width) ** 2)
    sums = bank.sum(axis=0)
    bank[:, sums > 0] /= sums[sums > 0]
    g = (np.log2(f[1:bins] / ref) - f32(5)) * f32(0.5)
    bank[:, 1:] *= np.exp(f32(-0.5) * g * g)
    return bank


def chroma_stft(y):
    raw = chroma_bank() @ power(stft(y), 2)
    peak = raw.max(axis=0)
    return np.where(peak > 0, raw / np.where(peak > 0, peak, f32(1)), raw)


def spectral_centroid(y):
    p = np.abs(stft(y))
    freq = np.arange(N_FFT // 2 + 1, dtype=f32) * f32(SAMPLE_RATE) / f32(N_FFT)
    num, den = freq @ p, p.sum(axis=0)
    return np.where(den > 0, num / np.where(den > 0, den, f32(1)), f32(0))[None]


def hz_to_mel(f):
    f = np.asarray(f, np.float64)
    return np.where(f < 1000, f / 66.666664, 15 + np.log(np.maximum(f, 1e-9) / 1000) / 0.068751775)


def mel_to_hz(m):
    return np.where(m < 15, m * 66.666664, 1000 * np.exp((m - 15) * 0.068751775))


def mel_bank(n_mels=128):
    edges = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(SAMPLE_RATE / 2),
                                  n_mels + 2)).astype(f32)
    f = np.arange(N_FFT // 2 + 1, dtype=f32) * f32(SAMPLE_RATE) / f32(N_FFT)
    lo, mid, hi = edges[:-2, None], edges[1:-1, None], edges[2:, None]
    rising = np.where((f >= lo) & (f <= mid), (f - lo) / (mid - lo), 0)
    falling = np.where((f > mid) & (f <= hi), (hi - f) / (hi - mid), 0)
    return ((rising + falling) * (f32(2) / (hi - lo))).astype(f32)


def onset_strength(y):
    s = mel_bank() @ power(stft(y), 2)
    db = f32(10) * np.log10(np.maximum(s, f32(1e-10)))
    db = np.maximum(db, db.max() - f32(80))
    flux = np.maximum(db[:, 1:] - db[:, :-1], f32(0)).mean(axis=0)
    return np.concatenate([np.zeros(N_FFT // (2 * HOP) + 1, f32), flux])


VQT_BINS = 84


# Running and timing.

def cpu_and_wall(function, args, children=False):
    if children:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu, wall = time.process_time(), time.perf_counter()
    function(*args)
    wall = time.perf_counter() - wall
    cpu = time.process_time() - cpu
    if children:
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu += (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall


def race(ours, theirs, repeats, theirs_child=False):
    """Best (CPU, wall) of each side, the calls alternating."""
    best = {'ours': [math.inf, math.inf], 'theirs': [math.inf, math.inf]}
    for _ in range(repeats):
        for side, (function, args), child in (('ours', ours, False),
                                              ('theirs', theirs, theirs_child)):
            cpu, wall = cpu_and_wall(function, args, child)
            best[side][0] = min(best[side][0], cpu)
            best[side][1] = min(best[side][1], wall)
    return best['ours'], best['theirs']


def difference(a, b):
    a, b = np.asarray(a), np.asarray(b)
    if a.shape != b.shape:
        return f'shapes {a.shape} vs {b.shape}'
    if a.dtype == bool:
        return f'{np.mean(a != b):.1e} differ'
    scale = np.nanmax(np.abs(b)) or 1.0
    with np.errstate(invalid='ignore'):
        d = np.abs(a.astype(np.complex128) - b.astype(np.complex128))
    d = d[~np.isnan(d)]
    return f'{(d.max() if d.size else 0.0) / scale:.1e}'


def cases(y):
    """name -> (ours, theirs, arguments of both, comparison of results)."""
    s = _kivolt.stft(y)
    cq = _kivolt.cqt(y)
    return {
        'icqt': (_kivolt.icqt, icqt, (cq,)),
        'phase_vocoder': (lambda d: _kivolt.phase_vocoder(d, rate=1.5),
                          lambda d: phase_vocoder(d, 1.5), (s,)),
        'resample 22050->44100': (
            lambda x: _kivolt.resample(x, orig_sr=SAMPLE_RATE, target_sr=44100),
            lambda x: resample(x, SAMPLE_RATE, 44100), (y,)),
        'estimate_tuning': (lambda x: _kivolt.estimate_tuning(y=x),
                            estimate_tuning, (y,)),
        'istft': (_kivolt.istft, istft, (s,)),
        'zero_crossings': (_kivolt.zero_crossings, zero_crossings, (y,)),
        'yin': (lambda x: _kivolt.yin(x, **YIN), lambda x: yin(x, **YIN), (y,)),
        'stft': (_kivolt.stft, stft, (y,)),
        'chroma_stft': (lambda x: _kivolt.chroma_stft(y=x), chroma_stft, (y,)),
        'piptrack': (_kivolt.piptrack, piptrack, (y,)),
        'spectral_centroid': (lambda x: _kivolt.spectral_centroid(y=x),
                              spectral_centroid, (y,)),
        'vqt': (lambda x: _kivolt.vqt(x, n_bins=VQT_BINS), numpy_cqt, (y,)),
        'onset_strength': (_kivolt.onset_strength, onset_strength, (y,)),
    }


def report(name, ours, theirs, diff):
    print(f'{name:24} cpu {theirs[0] / ours[0]:6.2f}  wall {theirs[1] / ours[1]:6.2f}'
          f'   (kivolt {ours[0] * 1e3:8.1f} ms cpu {ours[1] * 1e3:8.1f} ms wall,'
          f' numpy {theirs[0] * 1e3:8.1f} / {theirs[1] * 1e3:8.1f} ms; '
          f'difference {diff})', flush=True)


def bench_functions(minutes, only, repeats):
    tune = music_piece(1, 180, SAMPLE_RATE).astype(f32)
    y = np.tile(tune, max(1, round(minutes / 3)))
    print(f'{minutes} min at {SAMPLE_RATE} Hz: ratio numpy/kivolt '
          f'(best of {repeats}, alternating)', flush=True)
    for name, (ours, theirs, args) in cases(y).items():
        if only and name.split()[0] not in only:
            continue
        a, b = ours(*args), theirs(*args)
        if isinstance(a, tuple):
            a, b = a[0], b[0]
        ours_best, theirs_best = race((ours, args), (theirs, args), repeats)
        report(name, ours_best, theirs_best, difference(a, b))


def bench_load(repeats):
    rate = 44100
    print(f'load: 3 min of stereo at {rate} Hz to mono float32, ratio '
          f'ffmpeg/kivolt (goal >= {1 / 1.1:.2f})', flush=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        tune = np.round(music_piece(4, 180, rate) * 32767).astype(np.int16)
        source = folder / 'source.wav'
        write_wav16(source, [tune, np.roll(tune, 200)], rate)
        for fmt in ('mp3', 'flac'):
            path = folder / f'tune.{fmt}'
            ffmpeg('-i', str(source), str(path))
            a, b = kivolt_decode(path), ffmpeg_decode(path)
            ours, theirs = race((kivolt_decode, (path,)), (ffmpeg_decode, (path,)),
                                repeats, theirs_child=True)
            report(f'load {fmt}', ours, theirs,
                   f'samples {len(a)} vs {len(b)}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--minutes', type=int, nargs='+', default=[3, 30])
    parser.add_argument('--only', default='')
    parser.add_argument('--repeats', type=int, default=3)
    options = parser.parse_args()
    only = set(filter(None, options.only.split(',')))
    print(f'load average {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores')
    if not only or 'load' in only:
        bench_load(options.repeats)
    for minutes in options.minutes:
        bench_functions(minutes, only - {'load'}, options.repeats
                        if minutes <= 3 else 1)
    print(f'load average {os.getloadavg()[0]:.2f}')


if __name__ == '__main__':
    main()
