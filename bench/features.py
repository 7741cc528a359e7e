"""Spectral features and onset strength against NumPy, side by side.

Run: .venv/bin/python bench/features.py

On a 3-minute 22050 Hz signal, times _kivolt's melspectrogram, mfcc and
onset_strength against NumPy computations of the same values, checks that
they agree, and prints one speed ratio per function, melspectrogram last.
Also times beat_track on the same signal (it should take well under a
second).
"""
import time

import numpy as np

import _kivolt

SR = 22050
N_FFT, HOP = 2048, 512


def best_time(function, repeats=3):
    best = float('inf')
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    return best, result


def numpy_power_spectrogram(y):
    padded = np.pad(y, N_FFT // 2)
    frames = np.lib.stride_tricks.sliding_window_view(padded, N_FFT)[::HOP]
    window = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(N_FFT) / N_FFT))
    spectrum = np.fft.rfft(frames * window.astype(np.float32), axis=1)
    return (np.abs(spectrum) ** 2).T.astype(np.float32)


def numpy_melspectrogram(y, bank):
    return bank @ numpy_power_spectrogram(y)


def numpy_db(s):
    db = 10 * np.log10(np.maximum(s, 1e-10))
    return np.maximum(db, db.max() - 80)


def numpy_mfcc(y, bank, dct):
    return dct @ numpy_db(numpy_melspectrogram(y, bank))


def numpy_onset_strength(y, bank):
    db = numpy_db(numpy_melspectrogram(y, bank))
    flux = np.maximum(0, np.diff(db, axis=1)).mean(axis=0)
    return np.concatenate([np.zeros(3, np.float32), flux])


def compare(name, ours, reference, rtol, atol):
    t_ours, a = ours
    t_ref, b = reference
    np.testing.assert_allclose(a, b, rtol=rtol, atol=atol, err_msg=name)
    ratio = t_ref / t_ours
    print(f'{name}: kivolt {t_ours * 1e3:.1f} ms, numpy {t_ref * 1e3:.1f} ms')
    return ratio


def main():
    rng = np.random.default_rng(0)
    t = np.arange(SR * 180) / SR
    y = (0.3 * np.sin(2 * np.pi * 220 * t) * (1 + np.sin(2 * np.pi * 2 * t))
         + 0.05 * rng.standard_normal(len(t))).astype(np.float32)
    bank = _kivolt.mel()
    k = np.arange(20)[:, None]
    i = np.arange(128)[None, :]
    dct = (np.cos((2 * i + 1) * k * np.pi / 256)
           * np.sqrt(np.where(k == 0, 1, 2) / 128)).astype(np.float32)

    mel_ours = best_time(lambda: _kivolt.melspectrogram(y=y))
    scale = float(mel_ours[1].max())
    ratios = {
        'onset_strength': compare(
            'onset_strength', best_time(lambda: _kivolt.onset_strength(y)),
            best_time(lambda: numpy_onset_strength(y, bank)), 1e-3, 2e-2),
        'mfcc': compare(
            'mfcc', best_time(lambda: _kivolt.mfcc(y=y)),
            best_time(lambda: numpy_mfcc(y, bank, dct)), 1e-3, 5e-2),
        'melspectrogram': compare(
            'melspectrogram', mel_ours,
            best_time(lambda: numpy_melspectrogram(y, bank)), 1e-3,
            1e-6 * scale),
    }
    beat_seconds, _ = best_time(lambda: _kivolt.beat_track(y=y))
    print(f'beat_track of 3 minutes: {beat_seconds * 1e3:.1f} ms')
    for name, ratio in ratios.items():
        print(f'ratio numpy/kivolt {name} = {ratio:.2f}')


if __name__ == '__main__':
    main()
