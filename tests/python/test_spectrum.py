"""STFT, inverse STFT, decibel scaling and magnitude/phase against NumPy
transcriptions of their formulas."""
import math

import numpy as np
import pytest

import _kivolt

f32 = np.float32
TWO_PI = f32(6.2831855)


def signal(n, seed=0):
    return np.random.default_rng(seed).standard_normal(n).astype(f32)


def ref_window(name, n):
    """Periodic window of n samples, in float32 as the library builds it."""
    if name == 'ones':
        return np.ones(n, f32)
    a0, a1 = {'hann': (0.5, 0.5), 'hamming': (0.54, 0.46)}[name]
    i = np.arange(n, dtype=f32)
    return (f32(a0) + f32(0)) - f32(a1) * np.cos(TWO_PI * i / f32(n))


def ref_centred_window(name, win_length, n_fft):
    w = np.zeros(n_fft, f32)
    start = (n_fft - win_length) // 2
    w[start:start + win_length] = ref_window(name, win_length)
    return w


NUMPY_PAD = {'constant': 'constant', 'zero': 'constant', 'symmetric':
             'constant', 'linear_ramp': 'constant', 'edge': 'edge',
             'reflect': 'reflect', 'REFLECT': 'reflect'}


def ref_stft(y, n_fft=2048, hop_length=None, win_length=None, window='hann',
             center=True, pad_mode='constant'):
    win_length = win_length or n_fft
    hop_length = hop_length or win_length // 4
    w = ref_centred_window(window, win_length, n_fft)
    if center:
        y = np.pad(y, n_fft // 2, mode=NUMPY_PAD[pad_mode])
    n_frames = (len(y) - n_fft) // hop_length + 1
    frames = np.lib.stride_tricks.sliding_window_view(y, n_fft)[::hop_length]
    return np.fft.rfft(frames[:n_frames].astype(np.float64) * w, axis=1).T


def ref_istft(s, hop_length=None, win_length=None, window='hann',
              center=True, length=None):
    n_fft = 2 * (s.shape[0] - 1)
    win_length = win_length or n_fft
    hop_length = hop_length if hop_length is not None else win_length // 4
    w = ref_centred_window(window, win_length, n_fft).astype(np.float64)
    total = hop_length * (s.shape[1] - 1) + n_fft
    out = np.zeros(total)
    w_sum = np.zeros(total)
    frames = np.fft.irfft(s.T.astype(np.complex128), n=n_fft, axis=1) * w
    for t, frame in enumerate(frames):
        out[t * hop_length:t * hop_length + n_fft] += frame
        w_sum[t * hop_length:t * hop_length + n_fft] += w * w
    covered = w_sum > np.finfo(f32).tiny
    out[covered] /= w_sum[covered]
    start = n_fft // 2 if center else 0
    end = total - start if length is None else min(total, length + start)
    return out[start:end], w_sum[start:end]


def assert_spectra_close(actual, expected):
    # float32 transforms: errors scale with the largest bin.
    assert actual.shape == expected.shape
    scale = max(np.abs(expected).max(), 1.0)
    np.testing.assert_allclose(actual, expected, rtol=0, atol=2e-6 * scale)


STFT_CASES = [
    # (length, keyword arguments)
    (5000, {}),
    (5000, {'n_fft': 1000}),
    (5000, {'n_fft': 1000, 'hop_length': 256}),
    (5000, {'hop_length': 256}),
    (5000, {'n_fft': 1000, 'win_length': 600, 'hop_length': 100}),
    (5000, {'win_length': 1023}),
    (5000, {'center': False}),
    (2048, {'center': False}),
    (3001, {'n_fft': 1000, 'hop_length': 333, 'center': False}),
    (5000, {'window': 'hamming'}),
    (5000, {'window': 'ones', 'n_fft': 512, 'hop_length': 512}),
    (100, {'n_fft': 64, 'hop_length': 1}),
    (1, {'n_fft': 2, 'hop_length': 1}),
] + [(5000, {'n_fft': n_fft, 'hop_length': hop, 'pad_mode': mode})
     for n_fft in (2048, 1000) for hop in (512, 256) for mode in NUMPY_PAD]


@pytest.mark.parametrize('length,kwargs', STFT_CASES)
def test_stft_matches_numpy(length, kwargs):
    y = signal(length)
    s = _kivolt.stft(y, **kwargs)
    assert s.dtype == np.complex64
    assert_spectra_close(s, ref_stft(y, **kwargs))


def test_stft_default_shape():
    assert _kivolt.stft(np.zeros(2048, f32)).shape == (1025, 5)


@pytest.mark.parametrize('mode', ['zero', 'symmetric', 'linear_ramp'])
def test_zero_padding_aliases_equal_constant(mode):
    y = signal(3000)
    np.testing.assert_array_equal(_kivolt.stft(y, pad_mode=mode),
                                  _kivolt.stft(y))


def test_pad_mode_reaches_the_edges():
    y = signal(3000) + f32(5)
    first = {mode: _kivolt.stft(y, pad_mode=mode)[:, 0]
             for mode in ('constant', 'edge', 'reflect')}
    assert not np.array_equal(first['constant'], first['edge'])
    assert not np.array_equal(first['edge'], first['reflect'])


def test_reflections_longer_than_the_signal_stop_at_the_far_end():
    y = np.array([1, 2, 3], f32)
    padded = np.array([3, 3, 3, 2, 1, 2, 3, 2, 1, 1, 1], f32)
    np.testing.assert_allclose(
        _kivolt.stft(y, n_fft=8, hop_length=1, pad_mode='reflect'),
        ref_stft(padded, n_fft=8, hop_length=1, center=False), atol=1e-5)


@pytest.mark.parametrize('n_fft,hop', [(2048, 512), (512, 128), (1000, 250)])
def test_stft_parallel_frames_equal_short_inputs(n_fft, hop):
    # 200 frames run on the worker pool; 31 frames on the calling thread.
    y = signal(n_fft + 199 * hop, seed=3)
    whole = _kivolt.stft(y, n_fft=n_fft, hop_length=hop, center=False)
    assert whole.shape[1] == 200
    for first in (0, 31, 100, 169):
        piece = y[first * hop:first * hop + n_fft + 30 * hop]
        part = _kivolt.stft(piece, n_fft=n_fft, hop_length=hop, center=False)
        assert part.shape[1] == 31
        np.testing.assert_array_equal(part, whole[:, first:first + 31])


def test_stft_32_frames_equal_31():
    y = signal(2048 + 31 * 512, seed=4)
    with_32 = _kivolt.stft(y, center=False)
    with_31 = _kivolt.stft(y[:2048 + 30 * 512], center=False)
    assert (with_31.shape[1], with_32.shape[1]) == (31, 32)
    np.testing.assert_array_equal(with_31, with_32[:, :31])


def nan_at(n, i, value):
    y = np.zeros(n, f32)
    y[i] = value
    return y


STFT_ERRORS = [
    # (y, keyword arguments, exception, message)
    (np.zeros(4096), {}, TypeError,
     "argument 'y': expected a float32 array, got float64"),
    (np.zeros((2, 4096), f32), {}, TypeError,
     "argument 'y': expected a 1-D array, got a 2-D array"),
    (np.zeros(4096, np.complex64), {}, TypeError,
     "argument 'y': expected a float32 array, got complex64"),
    ([0.0] * 4096, {}, TypeError,
     "argument 'y': 'list' object is not an instance of 'ndarray'"),
    (np.zeros(511, f32), {'n_fft': 512, 'center': False}, ValueError,
     'Insufficient data: need at least 512 samples, got 511'),
    (nan_at(100, 7, np.nan), {}, ValueError,
     'Audio validation failed: non-finite value at index 7: NaN'),
    (nan_at(100, 0, np.inf), {}, ValueError,
     'Audio validation failed: non-finite value at index 0: inf'),
    (nan_at(100, 99, -np.inf), {}, ValueError,
     'Audio validation failed: non-finite value at index 99: -inf'),
    (np.zeros(0, f32), {}, ValueError,
     'Audio validation failed: audio buffer is empty'),
    (np.zeros(4096, f32), {'hop_length': 0}, ValueError,
     'Invalid parameter `hop_length`: must be > 0'),
    (np.zeros(4096, f32), {'win_length': 8, 'hop_length': 0}, ValueError,
     'Invalid parameter `hop_length`: must be > 0'),
    (np.zeros(4096, f32), {'window': 'Hann2'}, ValueError,
     "Invalid parameter `window`: unknown window function: 'Hann2'"),
    (np.zeros(4096, f32), {'win_length': 4096}, ValueError,
     'Invalid parameter `size`: target size 2048 < input length 4096'),
    (np.zeros(4096, f32), {'pad_mode': 'wrap'}, ValueError,
     "Invalid parameter `pad_mode`: unsupported pad mode: 'wrap'"),
    # The pad mode is checked before the signal.
    (np.zeros(0, f32), {'pad_mode': 'Wrap'}, ValueError,
     "Invalid parameter `pad_mode`: unsupported pad mode: 'Wrap'"),
    (np.zeros(4096, f32), {'window': None}, TypeError,
     "argument 'window': 'None' is not an instance of 'str'"),
]


@pytest.mark.parametrize('y,kwargs,exc,message', STFT_ERRORS)
def test_stft_errors(y, kwargs, exc, message):
    with pytest.raises(exc) as info:
        _kivolt.stft(y, **kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message


def strided_views(base):
    return [base[::2], base[::-1], base[1::3][::-1]]


@pytest.mark.parametrize('view', strided_views(signal(20000, seed=5)))
def test_stft_reads_strided_views(view):
    assert not view.flags.c_contiguous
    np.testing.assert_array_equal(_kivolt.stft(view),
                                  _kivolt.stft(np.ascontiguousarray(view)))


def test_stft_leaves_its_input_unchanged():
    y = signal(5000)
    before = y.copy()
    _kivolt.stft(y, pad_mode='reflect')
    np.testing.assert_array_equal(y, before)


def test_stft_returns_fresh_arrays_that_own_their_memory():
    y = signal(30000)
    first, second = _kivolt.stft(y), _kivolt.stft(y)
    for s in (first, second):
        assert s.flags.owndata and s.flags.writeable and s.flags.c_contiguous
    assert not np.shares_memory(first, second)
    np.testing.assert_array_equal(first, second)


ROUND_TRIPS = [
    # (length, n_fft, keyword arguments of both transforms)
    (22050, 2048, {}),
    (22050, 1000, {}),
    (22050, 1000, {'hop_length': 256}),
    (10000, 512, {'win_length': 400, 'hop_length': 100}),
    (3000, 2048, {'hop_length': 256}),
]


@pytest.mark.parametrize('length,n_fft,kwargs', ROUND_TRIPS)
def test_istft_reconstructs_the_signal(length, n_fft, kwargs):
    y = signal(length, seed=6)
    back = _kivolt.istft(_kivolt.stft(y, n_fft=n_fft, **kwargs),
                         length=length, **kwargs)
    assert back.dtype == np.float32 and back.shape == (length,)
    np.testing.assert_allclose(back, y, rtol=0, atol=1e-4)


def test_istft_default_length_is_whole_hops():
    y = signal(22050, seed=7)
    back = _kivolt.istft(_kivolt.stft(y))
    assert len(back) == 512 * (22050 // 512)
    np.testing.assert_allclose(back, y[:len(back)], rtol=0, atol=1e-4)


def spectrum_with_real_edges(bins, frames, seed=8):
    rng = np.random.default_rng(seed)
    s = (rng.standard_normal((bins, frames)) +
         1j * rng.standard_normal((bins, frames))).astype(np.complex64)
    s[0].imag = 0
    s[-1].imag = 0
    return s


ISTFT_CASES = [
    # (bins, frames, keyword arguments)
    (1025, 10, {}),
    (1025, 40, {}),
    (501, 40, {'hop_length': 100, 'win_length': 700}),
    (257, 50, {'center': False}),
    (257, 50, {'center': False, 'length': 1000}),
    (257, 50, {'length': 1000}),
    (257, 5, {'length': 10**6}),
    (257, 5, {'center': False, 'length': 10**6}),
    (257, 33, {'window': 'hamming', 'hop_length': 64}),
    (257, 6, {'hop_length': 0}),
    (257, 6, {'hop_length': 0, 'center': False}),
    (2, 3, {'hop_length': 1}),
    (2, 3, {'center': False}),
]


@pytest.mark.parametrize('bins,frames,kwargs', ISTFT_CASES)
def test_istft_matches_numpy(bins, frames, kwargs):
    s = spectrum_with_real_edges(bins, frames)
    expected, w_sum = ref_istft(s, **kwargs)
    actual = _kivolt.istft(s, **kwargs)
    assert actual.shape == expected.shape
    # Compared before the division by tiny window sums, which magnifies
    # float32 rounding near uncovered edges.
    weight = np.minimum(w_sum, 1.0)
    np.testing.assert_allclose(actual * weight, expected * weight, rtol=0,
                               atol=2e-6 * np.abs(expected).max(initial=1))


def test_istft_never_pads_up_to_length():
    s = _kivolt.stft(signal(5000))
    # Ten frames cover 9 hops plus one FFT, less the centring margins.
    assert s.shape[1] == 10
    assert len(_kivolt.istft(s, length=99999)) == 9 * 512 + 1024
    assert len(_kivolt.istft(s, center=False, length=99999)) == 9 * 512 + 2048
    assert len(_kivolt.istft(s, center=False)) == 9 * 512 + 2048


def test_istft_parallel_frames_agree_with_short_inputs():
    # Samples before frame 31 only hold frames 0 ... 30, computed on the
    # worker pool in the first call and on the calling thread in the second.
    s = spectrum_with_real_edges(513, 32, seed=9)
    whole = _kivolt.istft(s, center=False)
    part = _kivolt.istft(s[:, :31], center=False)
    np.testing.assert_array_max_ulp(whole[:31 * 256], part[:31 * 256],
                                    maxulp=1)


@pytest.mark.parametrize('frames', [5, 100])
@pytest.mark.parametrize('first,last', [(1j, 0), (0, 1j), (1j, -2j)])
def test_istft_ignores_imaginary_parts_of_the_edge_bins(frames, first, last):
    # Bin 0 and the Nyquist bin of a real signal's spectrum are real.
    s = spectrum_with_real_edges(1025, frames)
    noisy = s.copy()
    noisy[0, frames - 1] += first
    noisy[-1, frames - 1] += last
    np.testing.assert_array_equal(_kivolt.istft(noisy), _kivolt.istft(s))


ISTFT_ERRORS = [
    (np.zeros((1025, 0), np.complex64), ValueError,
     'Invalid parameter `stft_matrix`: must have at least one frame'),
    (np.zeros((1, 5), np.complex64), ValueError,
     'Invalid parameter `stft_matrix`: must have at least 2 frequency bins'),
    (np.zeros((1025, 5), np.complex128), TypeError,
     "argument 'stft_matrix': expected a complex64 array, got complex128"),
    (np.zeros((1025, 5), f32), TypeError,
     "argument 'stft_matrix': expected a complex64 array, got float32"),
    (np.zeros(1025, np.complex64), TypeError,
     "argument 'stft_matrix': expected a 2-D array, got a 1-D array"),
]


@pytest.mark.parametrize('s,exc,message', ISTFT_ERRORS)
def test_istft_errors(s, exc, message):
    with pytest.raises(exc) as info:
        _kivolt.istft(s)
    assert str(info.value) == message


def test_istft_reads_strided_views():
    base = spectrum_with_real_edges(257, 80)
    for view in (base[:, ::2], base[::-1, ::-1][::-1]):
        assert not view.flags.c_contiguous
        np.testing.assert_array_equal(
            _kivolt.istft(view), _kivolt.istft(np.ascontiguousarray(view)))


def ref_power_to_db(s, ref_power=1.0, amin=1e-10, top_db=80.0):
    amin = f32(amin)
    ref_db = f32(10) * np.log10(np.maximum(f32(ref_power), amin))
    out = f32(10) * np.log10(np.fmax(s.astype(f32), amin)) - ref_db
    if top_db > 0:
        out = np.maximum(out, np.nanmax(out) - f32(top_db))
    return out


def ref_amplitude_to_db(s, ref_amplitude=1.0, amin=1e-5, top_db=80.0):
    amin = f32(amin)
    ref = f32(ref_amplitude)
    ref_db = f32(10) * np.log10(max(ref * ref, amin * amin))
    out = f32(20) * np.log10(np.fmax(s.astype(f32), amin)) - ref_db
    if top_db > 0:
        out = np.maximum(out, np.nanmax(out) - f32(top_db))
    return out


POWER = np.abs(signal(400, seed=10)).reshape(20, 20) ** 4

DB_CASES = [
    # (function, input, keyword arguments, reference or pinned values)
    ('power_to_db', [[1, 0]], {}, [[0, -80]]),
    ('power_to_db', [[1, 0]], {'top_db': 0.0}, [[0, -100]]),
    ('power_to_db', [[1, 0]], {'top_db': -5.0}, [[0, -100]]),
    ('power_to_db', [[1, 0]], {'top_db': math.nan}, [[0, -100]]),
    ('power_to_db', [[100, 1e-3]], {'top_db': 30.0}, [[20, -10]]),
    ('power_to_db', [[100, 1e-3]], {'ref_power': 10.0}, [[10, -40]]),
    ('power_to_db', [[1e-12]], {'amin': 1e-6, 'top_db': 0.0}, [[-60]]),
    ('power_to_db', [[math.nan, 1.0]], {}, [[-80, 0]]),
    ('amplitude_to_db', [[1, 0.1]], {}, [[0, -20]]),
    ('amplitude_to_db', [[-1]], {}, [[-100]]),
    ('amplitude_to_db', [[10, 1e-6]], {'top_db': 0.0}, [[20, -100]]),
    ('amplitude_to_db', [[10, 1e-6]], {}, [[20, -60]]),
    ('amplitude_to_db', [[10]], {'ref_amplitude': 10.0}, [[0]]),
    ('db_to_power', [[0, -10, 20]], {}, [[1, 0.1, 100]]),
    ('db_to_power', [[0, -10]], {'ref_power': 2.0}, [[2, 0.2]]),
    ('db_to_amplitude', [[0, -20, 40]], {}, [[1, 0.1, 100]]),
    ('db_to_amplitude', [[0, -20]], {'ref_amplitude': 3.0}, [[3, 0.3]]),
    ('power_to_db', POWER, {}, ref_power_to_db(POWER)),
    ('power_to_db', POWER, {'ref_power': 0.5, 'amin': 1e-6, 'top_db': 40.0},
     ref_power_to_db(POWER, 0.5, 1e-6, 40.0)),
    ('amplitude_to_db', POWER, {}, ref_amplitude_to_db(POWER)),
    ('amplitude_to_db', POWER, {'ref_amplitude': 2.0, 'top_db': 20.0},
     ref_amplitude_to_db(POWER, 2.0, top_db=20.0)),
    ('db_to_power', POWER, {'ref_power': 3.0}, 3.0 * 10 ** (POWER / 10)),
    ('db_to_amplitude', POWER, {}, 10 ** (POWER / 20)),
]


@pytest.mark.parametrize('name,s,kwargs,expected', DB_CASES)
def test_decibel_conversions(name, s, kwargs, expected):
    out = getattr(_kivolt, name)(np.asarray(s, f32), **kwargs)
    assert out.dtype == np.float32
    np.testing.assert_allclose(out, np.asarray(expected, np.float64),
                               rtol=1e-5, atol=1e-4)


@pytest.mark.parametrize('name', ['power_to_db', 'amplitude_to_db',
                                  'db_to_power', 'db_to_amplitude'])
def test_decibel_conversions_of_any_shape_and_strides(name):
    f = getattr(_kivolt, name)
    assert f(np.zeros((0, 3), f32)).shape == (0, 3)
    view = POWER[::-1, ::2].T
    np.testing.assert_array_equal(f(view), f(np.ascontiguousarray(view)))
    with pytest.raises(TypeError) as info:
        f(POWER.astype(np.float64))
    assert str(info.value).endswith('expected a float32 array, got float64')
    with pytest.raises(TypeError):
        f(POWER.ravel())


def test_decibels_round_trip():
    db = _kivolt.power_to_db(POWER, top_db=0.0)
    np.testing.assert_allclose(_kivolt.db_to_power(db), POWER, rtol=1e-5,
                               atol=1e-9)
    db = _kivolt.amplitude_to_db(POWER, top_db=0.0, amin=1e-30)
    np.testing.assert_allclose(_kivolt.db_to_amplitude(db), POWER, rtol=1e-5,
                               atol=1e-9)


COMPLEX = spectrum_with_real_edges(9, 7, seed=11)
COMPLEX[2, 3] = 0


@pytest.mark.parametrize('power', [1.0, 2.0, 0.5])
def test_magphase_matches_numpy(power):
    magnitude, phase = _kivolt.magphase(COMPLEX, power=power)
    assert (magnitude.dtype, phase.dtype) == (np.float32, np.complex64)
    m = np.abs(COMPLEX.astype(np.complex128))
    np.testing.assert_allclose(magnitude, m ** power, rtol=1e-6)
    expected_phase = np.where(m > 0, COMPLEX / np.where(m > 0, m, 1), 1)
    np.testing.assert_allclose(phase, expected_phase, rtol=0, atol=1e-6)


MAGPHASE_CASES = [
    # (value, power, magnitude, phase)
    (0j, 1.0, 0.0, 1 + 0j),
    (0j, 0.0, 1.0, 1 + 0j),
    (-3 + 4j, 1.0, 5.0, -0.6 + 0.8j),
    (-3 + 4j, 2.0, 25.0, -0.6 + 0.8j),
    (complex(math.nan, 0), 1.0, math.nan, 1 + 0j),
]


@pytest.mark.parametrize('value,power,magnitude,phase', MAGPHASE_CASES)
def test_magphase_values(value, power, magnitude, phase):
    m, p = _kivolt.magphase(np.full((1, 1), value, np.complex64), power=power)
    np.testing.assert_allclose(m[0, 0], magnitude, rtol=1e-6)
    np.testing.assert_allclose(p[0, 0], phase, rtol=1e-6)


def test_magphase_reads_strided_views():
    view = COMPLEX[::-1, 1::2]
    for a, b in zip(_kivolt.magphase(view),
                    _kivolt.magphase(np.ascontiguousarray(view))):
        np.testing.assert_array_equal(a, b)
