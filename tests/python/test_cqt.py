"""Constant-Q family against a NumPy transcription of its octave-wise
algorithms: kernels, forward transform, inverse and Griffin-Lim."""
import inspect
import math

import numpy as np
import pytest

import _kivolt

f32 = np.float32
TWO_PI = f32(6.2831855)
SR = 22050
C1 = f32(32.7032)


# --- NumPy transcription -------------------------------------------------

def ref_alpha(bins_per_octave):
    return f32(np.exp2(f32(1) / f32(bins_per_octave)) - f32(1))


def ref_freqs(n_bins, fmin, bins_per_octave):
    return np.exp2(np.arange(n_bins, dtype=f32) / f32(bins_per_octave)) * f32(fmin)


def ref_length(f, sr, q, gamma, alpha):
    if gamma > 0:
        return q * sr / (f + f32(gamma) / alpha)
    return q * sr / f


def ref_bank(freqs, n_fft, sr, filter_scale, gamma, alpha):
    """Kernel rows in float64 from float32 kernels (complex FFT at bins
    0 ... n_fft / 2)."""
    q = f32(filter_scale) / alpha
    bank = np.zeros((len(freqs), n_fft // 2 + 1), np.complex128)
    for row, f in enumerate(freqs):
        length = ref_length(f, f32(sr), q, gamma, alpha)
        taps = int(math.ceil(length)) if length > 0 else 0
        if taps == 0:
            continue
        m = np.arange(taps, dtype=f32)
        window = (f32(0.5) - f32(0.5) * np.cos(TWO_PI * m / f32(taps - 1))
                  if taps > 1 else np.ones(1, f32))
        phase = (m / f32(sr)) * (f * TWO_PI)
        kernel = np.zeros(n_fft, np.complex128)
        start = (n_fft - taps) // 2
        kernel[start:start + taps] = (window * np.cos(phase) / length
                                      + 1j * (window * np.sin(phase) / length))
        bank[row] = np.fft.fft(kernel)[:n_fft // 2 + 1]
    return bank


def ref_vqt(y, sr=SR, hop_length=512, fmin=C1, n_bins=84, bins_per_octave=12,
            filter_scale=1.0, gamma=0.0):
    alpha = ref_alpha(bins_per_octave)
    q = f32(filter_scale) / alpha
    freqs = ref_freqs(n_bins, fmin, bins_per_octave)
    n_octaves = -(-n_bins // bins_per_octave)
    signal, rate, hop = y, f32(sr), hop_length
    responses = []
    for i in range(n_octaves):
        lo = (n_octaves - i - 1) * bins_per_octave
        octave = freqs[lo:min(n_bins, lo + bins_per_octave)]
        lengths = [ref_length(f, rate, q, gamma, alpha) for f in octave]
        longest = int(math.ceil(max([0.0] + [v for v in lengths if v == v])))
        n_fft = 1 << max(0, (max(longest, 2 * hop) - 1).bit_length())
        padded = np.pad(signal.astype(np.float64), n_fft // 2)
        frames = np.lib.stride_tricks.sliding_window_view(padded, n_fft)[::hop]
        spectra = np.fft.rfft(frames, axis=1).T
        bank = ref_bank(octave, n_fft, rate, filter_scale, gamma, alpha)
        responses.append(bank @ spectra)
        if i + 1 < n_octaves and hop % 2 == 0:
            signal, rate, hop = signal[0:len(signal) // 2 * 2:2], rate * f32(0.5), hop // 2
    n_frames = min(r.shape[1] for r in responses)
    return np.vstack([r[:, :n_frames] for r in reversed(responses)])


def ref_istft(s, hop):
    n_fft = 2 * (s.shape[0] - 1)
    i = np.arange(n_fft)
    w = 0.5 - 0.5 * np.cos(2 * np.pi * i / n_fft)
    total = hop * (s.shape[1] - 1) + n_fft
    out = np.zeros(total)
    w_sum = np.zeros(total)
    frames = np.fft.irfft(s.T, n=n_fft, axis=1) * w
    for t in range(s.shape[1]):
        out[t * hop:t * hop + n_fft] += frames[t]
        w_sum[t * hop:t * hop + n_fft] += w * w
    covered = w_sum > np.finfo(np.float32).tiny
    out[covered] /= w_sum[covered]
    return out[n_fft // 2:total - n_fft // 2]


def ref_icqt(c, sr=SR, hop_length=512, fmin=C1, bins_per_octave=12,
             filter_scale=1.0):
    alpha = ref_alpha(bins_per_octave)
    freqs = ref_freqs(c.shape[0], fmin, bins_per_octave)
    longest = int(math.ceil((f32(filter_scale) / alpha) * f32(sr) / freqs[0]))
    p = 1 << max(0, (longest - 1).bit_length())
    n_fft = max(p, 2 * hop_length)
    bank = ref_bank(freqs, n_fft, sr, filter_scale, 0.0, alpha)
    d = bank.conj().T @ c
    d[0].imag = 0
    d[-1].imag = 0
    return ref_istft(d, hop_length)


def ref_random_phases(mag):
    state = 42
    mask = (1 << 64) - 1
    out = np.empty(mag.shape, np.complex128)
    for index in np.ndindex(mag.shape):
        state ^= (state << 13) & mask
        state ^= state >> 7
        state ^= (state << 17) & mask
        theta = ((f32(state) * f32(2.0 ** -64)) * f32(2)) * f32(np.pi)
        out[index] = mag[index] * (np.cos(theta) + 1j * np.sin(theta))
    return out


def ref_griffinlim_cqt(mag, n_iter, **kw):
    c = ref_random_phases(mag)
    for _ in range(n_iter):
        y = ref_icqt(c, **kw).astype(f32)
        analysed = ref_vqt(y, n_bins=mag.shape[0], **kw)
        n = min(mag.shape[1], analysed.shape[1])
        a = analysed[:, :n]
        norm = np.abs(a)
        c = np.where(norm == 0, mag[:, :n],
                     mag[:, :n] * a / np.where(norm == 0, 1, norm))
    return ref_icqt(c, **kw)


# --- Signals --------------------------------------------------------------

def tone(freq, seconds=1.0, sr=SR):
    t = np.arange(int(seconds * sr)) / sr
    return np.sin(2 * np.pi * freq * t).astype(f32)


def music_like(seconds, sr=SR, seed=3):
    """Notes of a few harmonics with decaying envelopes, and a little noise."""
    rng = np.random.default_rng(seed)
    n = int(seconds * sr)
    y = np.zeros(n)
    t = np.arange(n) / sr
    for start in np.arange(0, seconds, 0.25):
        f0 = 110 * 2 ** (rng.integers(0, 36) / 12)
        env = np.where(t >= start, np.exp(-(t - start) * 4), 0)
        for h in range(1, 4):
            y += env * np.sin(2 * np.pi * h * f0 * (t - start)) / h
    y += 0.01 * rng.standard_normal(n)
    return (0.3 * y).astype(f32)


def close(ours, ref, tol):
    scale = float(np.abs(ref).max())
    assert ours.shape == ref.shape
    assert float(np.abs(ours - ref).max()) <= tol * scale


# --- Forward transform ----------------------------------------------------

@pytest.mark.parametrize('kw', [
    {},
    {'hop_length': 511},
    {'hop_length': 256, 'n_bins': 50, 'bins_per_octave': 12, 'fmin': 55.0},
    {'n_bins': 48, 'bins_per_octave': 24, 'filter_scale': 0.5},
    {'n_bins': 100, 'fmin': 100.0},  # top bins above Nyquist
    {'gamma': 20.0},
])
def test_vqt_matches_transcription(kw):
    y = music_like(1.5)
    ours = _kivolt.vqt(y, **kw)
    assert ours.dtype == np.complex64
    close(ours, ref_vqt(y, **kw), 2e-5)


def test_tone_of_one_second_has_44_frames_and_peaks_at_a4():
    c = _kivolt.cqt(tone(440.0))
    assert c.shape == (84, 44)
    assert int(np.abs(c).sum(axis=1).argmax()) == 45


@pytest.mark.parametrize('note,midi', [('A1', 33), ('A3', 57), ('A5', 81),
                                       ('C8', 108)])
def test_tone_peaks_in_the_bin_of_its_note(note, midi):
    sr = 44100 if midi == 108 else SR  # C8 (4186 Hz) lies below both Nyquists
    freq = 440.0 * 2 ** ((midi - 69) / 12)
    c = _kivolt.cqt(tone(freq, 2.0, sr), sr=sr, n_bins=96)
    assert int(np.abs(c).sum(axis=1).argmax()) == midi - 24


def test_chirp_peak_rises_monotonically():
    sr = SR
    t = np.arange(4 * sr) / sr
    f0, f1 = 55.0, 3520.0
    k = math.log(f1 / f0) / 4
    y = np.sin(2 * np.pi * f0 * (np.exp(k * t) - 1) / k).astype(f32)
    peaks = np.abs(_kivolt.cqt(y)).argmax(axis=0)[4:-4]
    assert np.all(np.diff(peaks) >= 0)
    assert peaks[-1] - peaks[0] >= 60


def test_hybrid_equals_cqt_and_pseudo_is_its_magnitude():
    y = music_like(1.0)
    c = _kivolt.cqt(y, hop_length=256)
    np.testing.assert_array_equal(_kivolt.hybrid_cqt(y, hop_length=256), c)
    p = _kivolt.pseudo_cqt(y, hop_length=256)
    assert p.dtype == np.float32
    np.testing.assert_allclose(p, np.abs(c), rtol=1e-6)


def test_default_fmin_is_c1():
    y = music_like(1.0)
    np.testing.assert_array_equal(_kivolt.cqt(y), _kivolt.cqt(y, fmin=32.7032))


def test_gamma_shortens_low_kernels():
    # Wider bands at the bottom: a low tone leaks into more neighbouring bins.
    y = tone(55.0, 2.0)
    c = np.abs(_kivolt.cqt(y, n_bins=36)).sum(axis=1)
    v = np.abs(_kivolt.vqt(y, n_bins=36, gamma=30.0)).sum(axis=1)
    assert v[21] / v.max() > c[21] / c.max()


def test_very_short_signal():
    # 40 samples decimate to nothing before the lowest octave.
    with pytest.raises(ValueError, match='audio buffer is empty'):
        _kivolt.cqt(np.ones(40, f32))
    # With an odd hop nothing is decimated: one frame.
    assert _kivolt.cqt(np.ones(40, f32), hop_length=511).shape == (84, 1)


# --- Inverse and Griffin-Lim ----------------------------------------------

def test_icqt_matches_transcription():
    y = music_like(2.0)
    c = _kivolt.cqt(y)
    ours = _kivolt.icqt(c)
    assert ours.dtype == np.float32
    close(ours, ref_icqt(c.astype(np.complex128)), 1e-4)


def test_icqt_with_odd_hop_and_filter_scale():
    c = _kivolt.cqt(music_like(1.0), hop_length=301, filter_scale=0.8)
    close(_kivolt.icqt(c, hop_length=301, filter_scale=0.8),
          ref_icqt(c.astype(np.complex128), hop_length=301, filter_scale=0.8),
          3e-4)


def test_icqt_with_hop_zero_keeps_no_sample():
    c = _kivolt.cqt(music_like(0.5))
    assert _kivolt.icqt(c, hop_length=0).shape == (0,)


def test_griffinlim_cqt_matches_transcription_and_repeats():
    mag = np.abs(_kivolt.cqt(music_like(1.0), n_bins=48, fmin=65.0))
    kw = dict(fmin=65.0)
    ours = _kivolt.griffinlim_cqt(mag, n_iter=2, **kw)
    close(ours, ref_griffinlim_cqt(mag.astype(np.float64), 2, **kw), 1e-3)
    np.testing.assert_array_equal(_kivolt.griffinlim_cqt(mag, n_iter=2, **kw),
                                  ours)
    start = _kivolt.griffinlim_cqt(mag, n_iter=0, **kw)
    close(start, ref_griffinlim_cqt(mag.astype(np.float64), 0, **kw), 1e-4)


# --- Errors ---------------------------------------------------------------

Y = music_like(0.5)


@pytest.mark.parametrize('call,kind,message', [
    (lambda: _kivolt.cqt(Y, n_bins=0), ValueError,
     'Invalid parameter `n_bins`: must be > 0'),
    (lambda: _kivolt.vqt(Y, n_bins=0), ValueError,
     'Invalid parameter `n_bins`: must be > 0'),
    (lambda: _kivolt.cqt(Y, hop_length=0), ValueError,
     'Invalid parameter `hop_length`: must be > 0'),
    (lambda: _kivolt.cqt(np.zeros(0, f32)), ValueError,
     'Audio validation failed: audio buffer is empty'),
    (lambda: _kivolt.cqt(np.where(np.arange(100) == 7, np.nan, 0).astype(f32)),
     ValueError, 'Audio validation failed: non-finite value at index 7: NaN'),
    (lambda: _kivolt.cqt(Y, bins_per_octave=0), ValueError,
     'Invalid parameter `bins_per_octave`: must be > 0'),
    (lambda: _kivolt.cqt(Y, fmin=0.0), ValueError, 'Invalid parameter `fmin`'),
    (lambda: _kivolt.cqt(Y, fmin=-5.0), ValueError, 'Invalid parameter `fmin`'),
    (lambda: _kivolt.cqt(Y, fmin=float('nan')), ValueError,
     'Invalid parameter `fmin`'),
    (lambda: _kivolt.cqt(Y, fmin=1e-9), ValueError, 'Invalid parameter `fmin`'),
    (lambda: _kivolt.cqt(Y, filter_scale=float('inf')), ValueError,
     'Invalid parameter `filter_scale`'),
    (lambda: _kivolt.cqt(Y, n_bins=2 ** 40), ValueError,
     'Invalid parameter `n_bins`'),
    (lambda: _kivolt.cqt(Y, n_bins=2 ** 24, bins_per_octave=2 ** 20,
                         fmin=20000.0),
     ValueError, 'Invalid parameter `n_bins`'),
    (lambda: _kivolt.cqt(Y, n_bins=2 ** 20, bins_per_octave=2 ** 20,
                         fmin=20000.0),
     ValueError, 'Invalid parameter `bins_per_octave`'),
    (lambda: _kivolt.cqt(Y, hop_length=2 ** 62), ValueError,
     'Invalid parameter `hop_length`'),
    (lambda: _kivolt.cqt(Y, bins_per_octave=2 ** 40), ValueError,
     'Invalid parameter `fmin`'),
    (lambda: _kivolt.cqt(Y, n_bins=-1), OverflowError, ''),
    (lambda: _kivolt.cqt(Y.astype(np.float64)), TypeError, "argument 'y'"),
    (lambda: _kivolt.icqt(np.zeros((84, 0), np.complex64)), ValueError,
     'Invalid parameter `cq`'),
    (lambda: _kivolt.icqt(np.zeros((84, 3), np.complex64), hop_length=2 ** 40),
     ValueError, 'Invalid parameter `hop_length`'),
    (lambda: _kivolt.icqt(np.zeros((84, 3), np.float32)), TypeError,
     "argument 'cq'"),
    (lambda: _kivolt.griffinlim_cqt(np.full((12, 3), np.nan, f32), n_iter=1,
                                    fmin=500.0),
     ValueError, 'Audio validation failed: non-finite value at index 0: NaN'),
])
def test_errors(call, kind, message):
    with pytest.raises(kind) as info:
        call()
    assert str(info.value).startswith(message)


@pytest.mark.parametrize('call', [
    lambda: _kivolt.icqt(np.zeros((0, 5), np.complex64)),
    lambda: _kivolt.griffinlim_cqt(np.zeros((0, 5), f32), n_iter=0),
])
def test_zero_rows_is_a_value_error(call):
    with pytest.raises(ValueError, match='must have at least one band'):
        call()


def test_zero_and_nan_filter_scale_give_empty_bands():
    for scale in (0.0, -1.0, float('nan')):
        c = _kivolt.cqt(Y, filter_scale=scale)
        assert c.shape == (84, 22) and not c.any()


@pytest.mark.parametrize('name', ['cqt', 'vqt', 'hybrid_cqt', 'pseudo_cqt',
                                  'icqt', 'griffinlim_cqt'])
def test_reachable_in_core_and_top_level(name):
    ours = getattr(_kivolt, name)
    assert str(inspect.signature(ours)) == str(
        inspect.signature(getattr(_kivolt.core, name)))
    assert inspect.signature(ours).parameters['hop_length'].default == 512
