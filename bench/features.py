"""Spectral features and onset strength against NumPy, side by side.

Run: .venv/bin/python bench/features.py

On a 3-minute 22050 Hz signal, times _kivolt's melspectrogram, mfcc,
chroma_stft, spectral_centroid, rms and onset_strength, and hpcp followed by chords_from_frames on a power
spectrogram, against NumPy computations of the same values, checks that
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


def numpy_spectral_centroid(y):
    magnitude = np.sqrt(numpy_power_spectrogram(y))
    freqs = np.arange(N_FFT // 2 + 1, dtype=np.float32) * SR / N_FFT
    total = magnitude.sum(axis=0)
    return np.where(total > 0, freqs @ magnitude / np.where(total > 0, total, 1),
                    0)[None, :]


def numpy_chroma_bank(n_chroma=12):
    """The chroma filter bank: a Gaussian bump per class on the log2
    frequency axis of each bin, as wide as the bin's own spacing, columns
    normalised to sum 1 and weighted around octave 5."""
    f32 = np.float32
    ref = f32(440 * 0.0625)
    k = np.arange(N_FFT // 2 + 2)
    f = (k * f32(SR) / f32(N_FFT)).astype(f32)
    q = np.where(f > 0, n_chroma * np.log2(np.maximum(f, 1e-30) / ref),
                 0).astype(f32)
    half = f32(np.floor(0.5 * n_chroma + 0.5))
    shift = 3 * (n_chroma // 12)
    width = np.maximum(q[2:] - q[1:-1], 1)
    classes = np.arange(n_chroma)[:, None]
    x = ((q[1:-1] - (classes + shift)) + half) + 10 * n_chroma
    d = np.fmod(x, n_chroma)
    d = np.where(d < 0, d + n_chroma, d) - half
    bank = np.zeros((n_chroma, N_FFT // 2 + 1), np.float32)
    bank[:, 1:] = np.exp(-0.5 * (2 * d / width) ** 2)
    sums = bank.sum(axis=0)
    bank /= np.where(sums > 0, sums, 1)
    octave = (np.log2(f[1:-1] / ref) - 5) * 0.5
    bank[:, 1:] *= np.exp(-0.5 * octave ** 2)
    return bank


def numpy_chroma_stft(y, bank):
    raw = bank @ numpy_power_spectrogram(y)
    top = raw.max(axis=0)
    return raw / np.where(top > 0, top, 1)


def numpy_rms(y):
    padded = np.pad(y, N_FFT // 2)
    frames = np.lib.stride_tricks.sliding_window_view(padded, N_FFT)[::HOP]
    return np.sqrt(np.mean(frames.astype(np.float32) ** 2, axis=1))[None, :]


def numpy_onset_strength(y, bank):
    db = numpy_db(numpy_melspectrogram(y, bank))
    flux = np.maximum(0, np.diff(db, axis=1)).mean(axis=0)
    return np.concatenate([np.zeros(3, np.float32), flux])


PITCH_CLASSES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A',
                 'A#', 'B']


def numpy_spectral_peaks(power, freqs, max_peaks=50, lo=40.0, hi=5000.0):
    """Refined peaks of every frame as (freq, mag) arrays of max_peaks rows,
    the missing ones with magnitude 0."""
    m = np.sqrt(power)
    a, b, c = m[:-2], m[1:-1], m[2:]
    f = freqs[1:-1, None]
    is_peak = (b > a) & (b > c) & (f >= lo) & (f <= hi)
    h = a - 2 * b + c
    curved = np.abs(h) > 1e-10
    delta = np.where(curved, 0.5 * (a - c) / np.where(curved, h, 1), 0)
    p = np.arange(1, len(m) - 1)[:, None] + delta
    i0 = np.floor(p).astype(int).clip(0, len(m) - 2)
    frac = p - i0
    freq = np.where(curved, (1 - frac) * freqs[i0] + frac * freqs[i0 + 1],
                    f)
    mag = np.where(curved, b - 0.25 * (a - c) * delta, b)
    order = np.argsort(-np.where(is_peak, mag, -np.inf), axis=0,
                       kind='stable')[:max_peaks]
    kept = np.take_along_axis(is_peak, order, axis=0)
    return (np.take_along_axis(freq, order, axis=0),
            np.where(kept, np.take_along_axis(mag, order, axis=0), 0))


def numpy_hpcp(power, freqs, n_harmonics=4):
    freq, mag = numpy_spectral_peaks(power, freqs)
    profile = np.zeros((12, power.shape[1]), np.float32)
    frames = np.broadcast_to(np.arange(power.shape[1]), freq.shape)
    for k in range(n_harmonics):
        f0 = freq / (k + 1)
        pc = np.mod(12 * np.log2(np.maximum(f0, 1e-3) / 261.6256), 12)
        r = np.floor(pc + 0.5)
        d = np.abs(pc - r)
        weight = np.where((f0 >= 20) & (d < 0.5) & (mag > 0),
                          np.cos(np.pi * d) * mag ** 2 / (k + 1), 0)
        np.add.at(profile, (r.astype(int) % 12, frames), weight)
    sums = profile.sum(axis=0)
    return profile / np.where(sums > 0, sums, 1)


def numpy_chords_from_frames(profile, segment_frames=10):
    templates = np.zeros((24, 12), np.float32)
    for root in range(12):
        for quality, third in enumerate((4, 3)):
            templates[2 * root + quality, [root, (root + third) % 12,
                                           (root + 7) % 12]] = 1
    n = profile.shape[1]
    starts = np.arange(0, n, segment_frames)
    means = np.add.reduceat(profile, starts, axis=1) / np.diff(
        np.append(starts, n))
    norms = np.linalg.norm(means, axis=0)
    scores = templates @ means / (np.sqrt(3) * np.where(norms > 0, norms, 1))
    best = np.argmax(scores, axis=0)
    return [PITCH_CLASSES[i // 2] + ('m' if i % 2 else '') for i in best]


def numpy_hpcp_chords(power, freqs):
    profile = numpy_hpcp(power, freqs)
    return profile, numpy_chords_from_frames(profile)


def kivolt_hpcp_chords(power, freqs):
    profile = _kivolt.hpcp(power, freqs)
    return profile, _kivolt.chords_from_frames(profile)


def compare_hpcp_chords(power, freqs):
    t_ours, (profile, labels) = best_time(
        lambda: kivolt_hpcp_chords(power, freqs))
    t_ref, (ref_profile, ref_labels) = best_time(
        lambda: numpy_hpcp_chords(power, freqs))
    np.testing.assert_allclose(profile, ref_profile, rtol=1e-3, atol=1e-4)
    agree = np.mean(np.array(labels) == np.array(ref_labels))
    assert agree > 0.99, agree
    print(f'hpcp+chords: kivolt {t_ours * 1e3:.1f} ms, numpy '
          f'{t_ref * 1e3:.1f} ms')
    return t_ref / t_ours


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
    chroma_bank = numpy_chroma_bank()
    k = np.arange(20)[:, None]
    i = np.arange(128)[None, :]
    dct = (np.cos((2 * i + 1) * k * np.pi / 256)
           * np.sqrt(np.where(k == 0, 1, 2) / 128)).astype(np.float32)

    mel_ours = best_time(lambda: _kivolt.melspectrogram(y=y))
    scale = float(mel_ours[1].max())
    power = numpy_power_spectrogram(y)
    freqs = _kivolt.fft_frequencies(sr=SR, n_fft=N_FFT)
    ratios = {
        'hpcp+chords': compare_hpcp_chords(power, freqs),
        'spectral_centroid': compare(
            'spectral_centroid',
            best_time(lambda: _kivolt.spectral_centroid(y=y)),
            best_time(lambda: numpy_spectral_centroid(y)), 1e-3, 1.0),
        'chroma_stft': compare(
            'chroma_stft', best_time(lambda: _kivolt.chroma_stft(y=y)),
            best_time(lambda: numpy_chroma_stft(y, chroma_bank)), 1e-3, 1e-5),
        'rms': compare(
            'rms', best_time(lambda: _kivolt.rms(y=y)),
            best_time(lambda: numpy_rms(y)), 1e-3, 1e-6),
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
