"""Griffin-Lim, the phase vocoder and PCEN against NumPy transcriptions of
their algorithms, their properties on synthesised signals, and their errors."""
import numpy as np
import pytest

import _kivolt

f32 = np.float32
TWO_PI = f32(6.2831855)
PI = f32(3.1415927)
MASK64 = (1 << 64) - 1


# --- NumPy transcription -------------------------------------------------

def ref_random_angles(count):
    """xorshift64 (13, 7, 17) from state 42, one angle per draw."""
    state, angles = 42, np.empty(count, f32)
    for i in range(count):
        state ^= (state << 13) & MASK64
        state ^= state >> 7
        state ^= (state << 17) & MASK64
        unit = f32(np.uint64(state)) * f32(2.0 ** -64)
        angles[i] = (unit * f32(2)) * PI
    return angles


def ref_griffinlim(mag, n_iter, hop_length=None, win_length=None,
                   window='hann'):
    bins, frames = mag.shape
    n_fft = 2 * (bins - 1)
    hop = hop_length if hop_length is not None else n_fft // 4
    win = win_length if win_length is not None else n_fft
    theta = ref_random_angles(mag.size).reshape(mag.shape)
    c = (mag * np.cos(theta) + 1j * (mag * np.sin(theta))).astype(np.complex64)
    c[[0, -1]] = c[[0, -1]].real
    for _ in range(n_iter):
        y = _kivolt.istft(c, hop_length=hop, win_length=win, window=window)
        analysed = _kivolt.stft(y, n_fft=n_fft, hop_length=hop,
                                win_length=win, window=window)
        n = min(frames, analysed.shape[1])
        a, m = analysed[:, :n], mag[:, :n]
        norm = np.hypot(a.real, a.imag)
        safe = np.where(norm == 0, f32(1), norm)
        re = np.where(norm == 0, m, (m * a.real) / safe)
        im = np.where(norm == 0, f32(0), (m * a.imag) / safe)
        im[[0, -1]] = 0
        c = (re + 1j * im).astype(np.complex64)
    return _kivolt.istft(c, hop_length=hop, win_length=win, window=window)


def ref_phase_vocoder(d, rate, hop_length=None):
    bins, n = d.shape
    n_fft = 2 * (bins - 1)
    hop = hop_length if hop_length is not None else n_fft // 4
    rate = f32(rate)
    n_out = int(np.ceil(f32(n - 1) / rate)) + 1
    adv = ((np.arange(bins, dtype=f32) * TWO_PI) * f32(hop)) / f32(n_fft)
    mag = np.hypot(d.real, d.imag)
    ang = np.arctan2(d.imag, d.real)
    phi = ang[:, 0].copy()
    out = np.zeros((bins, n_out), np.complex64)
    for t in range(n_out):
        s = f32(t) * rate
        i0 = int(np.floor(s))
        a = s - f32(i0)
        if i0 + 1 < n:
            m = mag[:, i0 + 1] * a + mag[:, i0] * (f32(1) - a)
            out[:, t] = m * np.cos(phi) + 1j * (m * np.sin(phi))
            if t + 1 < n_out:
                dp = ang[:, i0 + 1] - ang[:, i0] - adv
                wraps = np.trunc(dp / TWO_PI + np.copysign(f32(0.5), dp))
                phi = (((wraps * f32(2)) * -PI + dp) + adv) + phi
        elif i0 < n:
            m = mag[:, i0]
            out[:, t] = m * np.cos(phi) + 1j * (m * np.sin(phi))
    return out


def ref_pcen(s, sr=22050.0, hop_length=512, gain=0.98, bias=2.0, power=0.5,
             time_constant=0.06, eps=1e-6):
    r = np.exp(f32(-1) / ((f32(sr) * f32(time_constant)) / f32(hop_length)))
    m = np.empty_like(s)
    m[:, 0] = s[:, 0]
    for t in range(1, s.shape[1]):
        m[:, t] = s[:, t] * (f32(1) - r) + m[:, t - 1] * r
    return ((s / (m + f32(eps)) ** f32(gain) + f32(bias)) ** f32(power)
            - f32(bias) ** f32(power))


# --- Signals ---------------------------------------------------------------

def music_like(seconds, sr=22050):
    """Notes of four harmonics with decaying envelopes over quiet noise."""
    rng = np.random.default_rng(3)
    n = int(seconds * sr)
    y = f32(0.01) * rng.standard_normal(n).astype(f32)
    note = sr // 4
    t = np.arange(note) / sr
    for start in range(0, n - note + 1, note):
        f0 = 110.0 * 2 ** (rng.integers(0, 24) / 12)
        tone = sum(np.sin(2 * np.pi * f0 * h * t) / h for h in range(1, 5))
        y[start:start + note] += (0.3 * np.exp(-4 * t) * tone).astype(f32)
    return y


def small_magnitude(bins=33, frames=12, seed=1):
    return np.abs(np.random.default_rng(seed).standard_normal(
        (bins, frames))).astype(f32)


def spectrum(bins=9, frames=10, seed=2):
    rng = np.random.default_rng(seed)
    return (rng.standard_normal((bins, frames))
            + 1j * rng.standard_normal((bins, frames))).astype(np.complex64)


# --- griffinlim -----------------------------------------------------------

@pytest.mark.parametrize('n_iter, kwargs', [
    (0, {}), (1, {}), (3, {}), (2, {'hop_length': 8, 'win_length': 48}),
    (2, {'window': 'hamming'})])
def test_griffinlim_matches_transcription(n_iter, kwargs):
    mag = small_magnitude()
    got = _kivolt.griffinlim(mag, n_iter=n_iter, **kwargs)
    expected = ref_griffinlim(mag, n_iter, **kwargs)
    assert got.dtype == np.float32 and got.shape == expected.shape
    np.testing.assert_allclose(got, expected, rtol=0,
                               atol=1e-4 * np.abs(expected).max())


def test_griffinlim_repeats_exactly():
    mag = small_magnitude()
    np.testing.assert_array_equal(_kivolt.griffinlim(mag, n_iter=4),
                                  _kivolt.griffinlim(mag, n_iter=4))


def test_griffinlim_error_falls_with_iterations():
    y = music_like(5.0)
    mag = np.abs(_kivolt.stft(y))
    errors = []
    for n_iter in (8, 16, 32, 64):
        rebuilt = np.abs(_kivolt.stft(_kivolt.griffinlim(mag, n_iter=n_iter)))
        n = min(mag.shape[1], rebuilt.shape[1])
        errors.append(np.linalg.norm(rebuilt[:, :n] - mag[:, :n])
                      / np.linalg.norm(mag[:, :n]))
    assert all(a > b for a, b in zip(errors, errors[1:])), errors
    assert errors[-1] < 0.5 * errors[0], errors


# --- phase_vocoder --------------------------------------------------------

@pytest.mark.parametrize('rate, hop_length', [
    (1.0, None), (2.0, None), (0.5, None), (1.3, 3), (0.37, None),
    (5.0, None)])
def test_phase_vocoder_matches_transcription(rate, hop_length):
    d = spectrum()
    got = _kivolt.phase_vocoder(d, rate=rate, hop_length=hop_length)
    expected = ref_phase_vocoder(d, rate, hop_length)
    assert got.dtype == np.complex64 and got.shape == expected.shape
    np.testing.assert_allclose(got, expected, rtol=0, atol=2e-4)


def test_phase_vocoder_frame_counts_of_the_worked_example():
    d = spectrum(frames=10)
    fast = _kivolt.phase_vocoder(d, rate=2.0)
    assert fast.shape == (9, 6)
    assert not fast[:, 5].any()
    slow = _kivolt.phase_vocoder(d, rate=0.5)
    assert slow.shape == (9, 19)
    np.testing.assert_allclose(np.abs(slow[:, 18]), np.abs(d[:, 9]), rtol=1e-5)
    np.testing.assert_allclose(np.abs(_kivolt.phase_vocoder(d, rate=1.0)),
                               np.abs(d), rtol=1e-5)


@pytest.mark.parametrize('rate', [2.0, 1.0, 0.5])
def test_stretched_tone_keeps_its_frequency(rate):
    sr, freq = 22050, 1000.0
    y = np.sin(2 * np.pi * freq * np.arange(2 * sr) / sr).astype(f32)
    d = _kivolt.stft(y)
    peak = int(round(freq * 2048 / sr))
    stretched = _kivolt.phase_vocoder(d, rate=rate)
    assert stretched.shape[1] == int(np.ceil((d.shape[1] - 1) / rate)) + 1
    # Every frame read from the input peaks where the tone does, and so does
    # the signal resynthesised from the stretched frames.
    inside = stretched[:, :-1] if rate > 1 else stretched
    assert (np.argmax(np.abs(inside), axis=0) == peak).all()
    # The accumulated phases leave the edge bins complex, which the inverse
    # transform ignores as a real signal's edge bins are real.
    assert stretched[[0, -1]].imag.any()
    y2 = _kivolt.istft(stretched)
    assert abs(len(y2) / len(y) - 1 / rate) < 0.01
    middle = np.abs(_kivolt.stft(y2))[:, 4:-4]
    assert (np.argmax(middle, axis=0) == peak).all()
    # The tone keeps its level within 1.5 dB (phases accumulated from the
    # padded first frames blur the bins' alignment when frames repeat);
    # unstretched, it comes back as it was, up to the rounding of phases
    # accumulated over 87 frames.
    inner = y2[2048:-2048]
    level = np.sqrt(2 * np.mean(inner.astype(np.float64) ** 2))
    assert 0.84 < level < 1.01
    if rate == 1.0:
        np.testing.assert_allclose(y2, y[:len(y2)], rtol=0, atol=0.02)


# --- pcen -----------------------------------------------------------------

@pytest.mark.parametrize('kwargs', [
    {}, {'gain': 0.8, 'bias': 10.0, 'power': 0.25, 'time_constant': 0.4},
    {'sr': 16000.0, 'hop_length': 160, 'eps': 1e-3, 'power': 2.0}])
def test_pcen_matches_transcription(kwargs):
    s = np.abs(np.random.default_rng(5).standard_normal((7, 50))).astype(f32)
    got = _kivolt.pcen(s, **kwargs)
    expected = ref_pcen(s, **kwargs)
    assert got.dtype == np.float32 and got.shape == s.shape
    np.testing.assert_allclose(got, expected, rtol=2e-6, atol=1e-6)


def test_pcen_of_silence_and_of_a_constant():
    np.testing.assert_array_equal(_kivolt.pcen(np.zeros((3, 5), f32)), 0)
    c = f32(0.25)
    out = _kivolt.pcen(np.full((3, 5), c, f32))
    expected = (c / (c + f32(1e-6)) ** f32(0.98) + f32(2)) ** f32(0.5) \
        - f32(2) ** f32(0.5)
    np.testing.assert_allclose(out, expected, rtol=1e-6)


def test_pcen_of_stationary_noise_settles_per_bin():
    rng = np.random.default_rng(9)
    levels = np.array([[0.01], [1.0], [100.0]], f32)
    s = (levels * rng.uniform(0.9, 1.1, (3, 4000))).astype(f32)
    out = _kivolt.pcen(s)
    early, late = out[:, 1000:2000].mean(axis=1), out[:, 3000:].mean(axis=1)
    np.testing.assert_allclose(early, late, rtol=5e-3)
    assert (np.diff(late) > 0).all()


def test_pcen_passes_nan_through():
    s = np.ones((2, 4), f32)
    s[0, 1] = np.nan
    out = _kivolt.pcen(s)
    assert np.isnan(out[0, 1:]).all() and np.isfinite(out[1]).all()


# --- errors ---------------------------------------------------------------

MAG = small_magnitude()
D = spectrum()

ERRORS = [
    (_kivolt.griffinlim, (np.ones((1, 5), f32),), {}, ValueError,
     'Invalid parameter `s_mag`: must have at least 2 frequency bins'),
    (_kivolt.griffinlim, (np.ones((0, 0), f32),), {}, ValueError,
     'Invalid parameter `s_mag`'),
    (_kivolt.griffinlim, (MAG,), {'window': 'nope'}, ValueError,
     'Invalid parameter `window`'),
    (_kivolt.griffinlim, (np.full((33, 4), np.nan, f32),), {}, ValueError,
     'Audio validation failed'),
    (_kivolt.griffinlim, (np.ones((33, 0), f32),), {}, ValueError,
     'Invalid parameter `stft_matrix`'),
    (_kivolt.griffinlim, (MAG,), {'n_iter': 2**40}, ValueError,
     'Invalid parameter `n_iter`'),
    (_kivolt.griffinlim, (np.ones((1025, 2000), f32),), {'n_iter': 10**6},
     ValueError, 'Invalid parameter `n_iter`'),
    (_kivolt.griffinlim, (MAG,), {'hop_length': 2**62}, ValueError,
     'Invalid parameter `hop_length`'),
    (_kivolt.griffinlim, (MAG,), {'win_length': 2**62}, ValueError,
     'Invalid parameter `win_length`'),
    (_kivolt.griffinlim, (MAG,), {'n_iter': -1}, OverflowError, ''),
    (_kivolt.griffinlim, (MAG.astype(np.float64),), {}, TypeError,
     "argument 's_mag': "),
    (_kivolt.phase_vocoder, (D,), {'rate': 0.0}, ValueError,
     'Invalid parameter `rate`: must be a positive finite number'),
    (_kivolt.phase_vocoder, (D,), {'rate': -2.0}, ValueError,
     'Invalid parameter `rate`'),
    (_kivolt.phase_vocoder, (D,), {'rate': float('nan')}, ValueError,
     'Invalid parameter `rate`'),
    (_kivolt.phase_vocoder, (D,), {'rate': float('inf')}, ValueError,
     'Invalid parameter `rate`'),
    (_kivolt.phase_vocoder, (D,), {'rate': 1e-30}, ValueError,
     'Invalid parameter `rate`'),
    (_kivolt.phase_vocoder, (D[:1],), {'rate': 1.0}, ValueError,
     'Invalid parameter `d`: must have at least 2 frequency bins'),
    (_kivolt.phase_vocoder, (np.zeros((0, 0), np.complex64),), {'rate': 1.0},
     ValueError, 'Invalid parameter `d`'),
    (_kivolt.phase_vocoder, (D,), {}, TypeError,
     "phase_vocoder() missing 1 required keyword argument: 'rate'"),
    (_kivolt.pcen, (MAG,), {'hop_length': 0}, ValueError,
     'Invalid parameter `hop_length`: must be > 0'),
    (_kivolt.pcen, (D,), {}, TypeError, "argument 's': "),
]


@pytest.mark.parametrize('function, args, kwargs, error, text', ERRORS)
def test_errors(function, args, kwargs, error, text):
    with pytest.raises(error) as info:
        function(*args, **kwargs)
    assert str(info.value).startswith(text)


@pytest.mark.parametrize('call', [
    lambda: _kivolt.phase_vocoder(np.zeros((5, 0), np.complex64), rate=1.0),
    lambda: _kivolt.pcen(np.zeros((5, 0), f32))])
def test_rows_without_frames_are_value_errors(call):
    with pytest.raises(ValueError, match='must have at least one frame'):
        call()


def test_empty_pcen_is_empty():
    assert _kivolt.pcen(np.zeros((0, 0), f32)).shape == (0, 0)
    assert _kivolt.pcen(np.zeros((0, 4), f32)).shape == (0, 4)
