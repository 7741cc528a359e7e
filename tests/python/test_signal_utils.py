"""Channel averaging, mu-law, autocorrelation, LPC, zero crossings and the
test signals against NumPy transcriptions of their formulas."""
import math

import numpy as np
import pytest

import _kivolt

f32 = np.float32
TWO_PI = f32(6.2831855)


def signal(n, seed=0):
    return np.random.default_rng(seed).standard_normal(n).astype(f32)


def ar2_process(n, a1, a2, seed=1):
    e = np.random.default_rng(seed).standard_normal(n)
    y = np.zeros(n)
    for i in range(2, n):
        y[i] = a1 * y[i - 1] + a2 * y[i - 2] + e[i]
    return y.astype(f32)


# Channel averaging.

def ref_to_mono(y):
    total = np.zeros(y.shape[1], f32)
    for channel in y:
        total += channel
    return total / f32(y.shape[0])


MULTICHANNEL = signal(3 * 1000, seed=2).reshape(3, 1000)


@pytest.mark.parametrize('y', [
    MULTICHANNEL[:2],
    MULTICHANNEL,
    MULTICHANNEL[:1],
    np.zeros((4, 0), f32),
    MULTICHANNEL[::-1, ::3],
    np.asfortranarray(MULTICHANNEL),
    signal(2000, seed=3).reshape(1000, 2).T,
])
def test_to_mono_averages_channels(y):
    out = _kivolt.to_mono(y)
    assert out.dtype == np.float32
    np.testing.assert_array_equal(out, ref_to_mono(y))


# Mu-law companding.

def ref_mu_compress(x, mu=255.0):
    mu = f32(mu)
    return (np.where(np.signbit(x), f32(-1), f32(1)) *
            np.log(f32(1) + mu * np.abs(x)) / np.log(f32(1) + mu))


def ref_mu_expand(y, mu=255.0):
    mu = f32(mu)
    return (np.where(np.signbit(y), f32(-1), f32(1)) *
            (np.power(f32(1) + mu, np.abs(y)) - f32(1)) / mu)


COMPANDER_INPUTS = np.concatenate([
    np.linspace(-1, 1, 201, dtype=f32), [0.0, -0.0, 2.0, -3.5]]).astype(f32)


@pytest.mark.parametrize('mu', [255.0, 1.0, 0.5])
def test_mu_law_matches_formula(mu):
    np.testing.assert_allclose(_kivolt.mu_compress(COMPANDER_INPUTS, mu=mu),
                               ref_mu_compress(COMPANDER_INPUTS, mu),
                               rtol=2e-6, atol=1e-7)
    np.testing.assert_allclose(_kivolt.mu_expand(COMPANDER_INPUTS, mu=mu),
                               ref_mu_expand(COMPANDER_INPUTS, mu),
                               rtol=2e-6, atol=1e-7)


def test_mu_expand_inverts_mu_compress():
    x = np.linspace(-1, 1, 2001, dtype=f32)
    np.testing.assert_allclose(_kivolt.mu_expand(_kivolt.mu_compress(x)), x,
                               rtol=0, atol=1e-6)


@pytest.mark.parametrize('name', ['mu_compress', 'mu_expand'])
def test_mu_law_signs(name):
    f = getattr(_kivolt, name)
    out = f(np.array([0.0, -0.0, np.nan, np.inf], f32))
    assert out[0] == 0 and not np.signbit(out[0])
    assert out[1] == 0 and np.signbit(out[1])
    assert np.isnan(out[2]) and out[3] == np.inf
    assert f(np.zeros(0, f32)).shape == (0,)


# Autocorrelation.

def ref_autocorrelate(y, max_size=None):
    n = len(y)
    fft_length = 1 << max(2 * n - 1, 0).bit_length()
    full = np.correlate(y.astype(np.float64), y.astype(np.float64), 'full')
    m = n if max_size is None else min(max_size, n)
    return full[n - 1:n - 1 + m] / fft_length


AUTOCORRELATE_CASES = [
    # (y, max_size, pinned values or None for the reference)
    ([1, 1], None, [0.5, 0.25]),
    ([1, 1], 1, [0.5]),
    ([1, 1], 5, [0.5, 0.25]),
    ([1, 1], 0, []),
    ([], None, []),
    ([], 3, []),
    ([2], None, [2.0]),
    ([1, 2, 3], None, [14 / 8, 8 / 8, 3 / 8]),
    (signal(1000, seed=4), None, None),
    (signal(1000, seed=4), 100, None),
    (signal(1024, seed=5), None, None),
    (signal(777, seed=6)[::-1], 500, None),
]


@pytest.mark.parametrize('y,max_size,expected', AUTOCORRELATE_CASES)
def test_autocorrelate(y, max_size, expected):
    y = np.asarray(y, f32)
    if expected is None:
        expected = ref_autocorrelate(y, max_size)
    out = _kivolt.autocorrelate(y, max_size=max_size)
    assert out.dtype == np.float32 and out.shape == (len(expected),)
    scale = max(abs(expected[0]), 1.0) if len(expected) else 1.0
    np.testing.assert_allclose(out, expected, rtol=0, atol=1e-6 * scale)


# Linear prediction.

def ref_lpc(y, order):
    r = ref_autocorrelate(y, order + 1)
    a = np.zeros(order + 1)
    a[0] = 1.0
    error = r[0]
    for w in range(1, order + 1):
        k = -np.dot(a[:w], r[w:0:-1]) / error
        a[:w + 1] = a[:w + 1] + k * a[w::-1]
        error *= 1.0 - k * k
    return a


LPC_CASES = [
    # (y, order, pinned values or None for the reference)
    (signal(10, seed=7), 0, [1.0]),
    (np.zeros(10, f32), 3, [1.0, 0.0, 0.0, 0.0]),
    ([1, 1], 1, [1.0, -0.5]),
    ([1, 2, 3], 2, None),
    (signal(1000, seed=8), 4, None),
    (signal(5000, seed=9)[::2], 8, None),
    (ar2_process(4000, 1.3, -0.6), 2, None),
]


@pytest.mark.parametrize('y,order,expected', LPC_CASES)
def test_lpc(y, order, expected):
    y = np.asarray(y, f32)
    if expected is None:
        expected = ref_lpc(y, order)
    out = _kivolt.lpc(y, order=order)
    assert out.dtype == np.float32 and out.shape == (order + 1,)
    np.testing.assert_allclose(out, expected, rtol=1e-4, atol=1e-5)


def test_lpc_finds_the_coefficients_of_an_ar_process():
    a = _kivolt.lpc(ar2_process(20000, 1.3, -0.6), order=2)
    np.testing.assert_allclose(a, [1.0, -1.3, 0.6], atol=0.02)


@pytest.mark.parametrize('n,order', [(4, 4), (0, 0), (3, 10)])
def test_lpc_order_must_be_below_the_length(n, order):
    with pytest.raises(ValueError) as info:
        _kivolt.lpc(np.ones(n, f32), order=order)
    assert str(info.value) == (
        f'Insufficient data: need at least {order + 1} samples, got {n}')


# Zero crossings.

def ref_zero_crossings(y, threshold=0.0):
    snapped = np.where(np.abs(y) <= f32(threshold), f32(0), y)
    p, q = snapped[:-1], snapped[1:]
    out = np.zeros(len(y), bool)
    out[1:] = ((p > 0) & (q <= 0)) | ((q > 0) & (p <= 0))
    return out


NOISY = signal(500, seed=10)
NOISY[[5, 6, 40]] = np.nan

ZERO_CROSSING_CASES = [
    # (y, threshold, pinned values or None for the reference)
    ([1, 0, -1, 0, 1], 0.0, [False, True, False, False, True]),
    ([0.5, -0.05, 0.5], 0.1, [False, True, True]),
    ([0.5, -0.05, 0.5], 0.0, [False, True, True]),
    ([-0.5, 0.05, -0.5], 0.1, [False, False, False]),
    ([1, np.nan, -1], 0.0, [False, False, False]),
    ([1], 0.0, [False]),
    ([], 0.0, []),
    (NOISY, 0.0, None),
    (NOISY, 0.3, None),
    (NOISY[::-3], 0.1, None),
    # Infinities and signed zeros; no sample is within a NaN threshold.
    (np.r_[NOISY, np.inf, -np.inf, -0.0, 0.0, np.inf], np.nan, None),
]


@pytest.mark.parametrize('y,threshold,expected', ZERO_CROSSING_CASES)
def test_zero_crossings(y, threshold, expected):
    y = np.asarray(y, f32)
    if expected is None:
        expected = ref_zero_crossings(y, threshold)
    out = _kivolt.zero_crossings(y, threshold=threshold)
    assert out.dtype == np.bool_
    np.testing.assert_array_equal(out, np.asarray(expected, bool))


# Test signals. The phases are built in float32 as the library does; the sine
# of that float32 phase is then taken in double precision.

def ref_tone(frequency, sr=22050, length=22050):
    i = np.arange(length, dtype=f32)
    phase = (i * (f32(frequency) * TWO_PI)) / f32(sr)
    return np.sin(phase.astype(np.float64))


def ref_chirp(fmin, fmax, sr=22050, length=22050):
    fmin, fmax, rate = f32(fmin), f32(fmax), f32(sr)
    duration = f32(length) / rate
    t = np.arange(length, dtype=f32) / rate
    cycles = (fmax - fmin) * t * t / (f32(2) * duration) + fmin * t
    return np.sin((cycles * TWO_PI).astype(np.float64))


def ref_clicks(times, sr=22050, length=22050, click_freq=1000.0,
               click_duration=0.1):
    rate = f32(sr)
    omega = f32(click_freq) * TWO_PI
    n = math.ceil(f32(click_duration) * rate)
    burst = np.sin(((np.arange(n, dtype=f32) * omega) / rate)
                   .astype(np.float64))
    out = np.zeros(length)
    for time in times:
        position = float(f32(time) * rate)
        # Half away from zero; negative and NaN times start at sample 0.
        start = int(math.floor(position + 0.5)) if position > 0 else 0
        end = min(start + n, length)
        if start < end:
            out[start:end] += burst[:end - start]
    return out


GENERATOR_CASES = [
    # (function, positional arguments, keyword arguments, reference)
    ('tone', (440,), {}, ref_tone(440)),
    ('tone', (1000.5,), {'sr': 44100, 'length': 3000},
     ref_tone(1000.5, 44100, 3000)),
    ('tone', (0.0,), {'length': 10}, np.zeros(10)),
    ('tone', (440.0,), {'length': 0}, []),
    ('chirp', (), {'fmin': 100, 'fmax': 2000}, ref_chirp(100, 2000)),
    ('chirp', (), {'fmin': 4000.0, 'fmax': 50.0, 'sr': 8000, 'length': 16000},
     ref_chirp(4000, 50, 8000, 16000)),
    ('chirp', (), {'fmin': 440.0, 'fmax': 440.0, 'length': 500},
     ref_chirp(440, 440, length=500)),
    ('chirp', (), {'fmin': 1.0, 'fmax': 2.0, 'length': 0}, []),
    ('clicks', (), {'times': [0.0], 'sr': 100, 'length': 20,
                    'click_duration': 0.1},
     np.r_[np.sin(np.arange(10, dtype=f32) * f32(6283.1855) / f32(100)),
           np.zeros(10)]),
    ('clicks', (), {'times': [-1.0], 'sr': 100, 'length': 20},
     ref_clicks([0.0], 100, 20)),
    ('clicks', (), {'times': [math.nan], 'sr': 100, 'length': 20},
     ref_clicks([0.0], 100, 20)),
    # 0.5 s at 5 Hz is sample 2.5, which rounds away from zero to 3.
    ('clicks', (), {'times': [0.5], 'sr': 5, 'length': 10,
                    'click_freq': 1.0, 'click_duration': 0.6},
     np.r_[np.zeros(3), np.sin(np.arange(3) * float(TWO_PI / f32(5))),
           np.zeros(4)]),
    ('clicks', (), {'times': (0.0, 0.01, 0.045), 'sr': 1000, 'length': 50,
                    'click_duration': 0.02},
     ref_clicks([0.0, 0.01, 0.045], 1000, 50, 1000.0, 0.02)),
    ('clicks', (), {'times': np.array([0.2, 1.0, 3.0, 1e30]), 'sr': 8000,
                    'length': 9000, 'click_freq': 440.0},
     ref_clicks([0.2, 1.0, 3.0, 1e30], 8000, 9000, 440.0)),
    ('clicks', (), {'times': [0.25, 0.5]}, ref_clicks([0.25, 0.5])),
    ('clicks', (), {'times': [0.1], 'click_duration': 0.0},
     np.zeros(22050)),
    ('clicks', (), {'times': []}, np.zeros(22050)),
]


@pytest.mark.parametrize('name,args,kwargs,expected', GENERATOR_CASES)
def test_generators(name, args, kwargs, expected):
    out = getattr(_kivolt, name)(*args, **kwargs)
    assert out.dtype == np.float32 and out.shape == (len(expected),)
    np.testing.assert_allclose(out, expected, rtol=0, atol=2e-6)


def test_tone_starts_at_zero():
    assert _kivolt.tone(440)[0] == 0.0


def test_chirp_without_sweep_is_a_tone():
    # The phases are rounded differently, so only nearly equal.
    np.testing.assert_allclose(_kivolt.chirp(fmin=440, fmax=440),
                               _kivolt.tone(440), rtol=0, atol=1e-3)


# Array arguments.

ARRAY_FUNCTIONS = [
    # (function, array parameter, dimensions, further keyword arguments)
    ('to_mono', 'y', 2, {}),
    ('mu_compress', 'x', 1, {}),
    ('mu_expand', 'y', 1, {}),
    ('autocorrelate', 'y', 1, {}),
    ('lpc', 'y', 1, {'order': 3}),
    ('zero_crossings', 'y', 1, {}),
]


@pytest.mark.parametrize('name,param,ndim,kwargs', ARRAY_FUNCTIONS)
def test_arrays_are_never_converted(name, param, ndim, kwargs):
    f = getattr(_kivolt, name)
    right_shape = (2, 50) if ndim == 2 else (50,)
    wrong_shape = (100,) if ndim == 2 else (2, 50)
    dims = f'{ndim}-D'
    for bad, message in (
            (np.zeros(right_shape), 'expected a float32 array, got float64'),
            (np.zeros(right_shape, np.int16),
             'expected a float32 array, got int16'),
            (np.zeros(wrong_shape, f32),
             f'expected a {dims} array, got a {3 - ndim}-D array'),
            (np.zeros(right_shape, '>f4'), 'expected a float32 array, got >f4'),
            (np.zeros(wrong_shape),
             f'expected a {dims} float32 array, got a {3 - ndim}-D float64 '
             'array')):
        with pytest.raises(TypeError) as info:
            f(bad, **kwargs)
        assert str(info.value) == f"argument '{param}': {message}"


@pytest.mark.parametrize('name,param,ndim,kwargs', ARRAY_FUNCTIONS)
def test_strided_views_are_read_correctly(name, param, ndim, kwargs):
    f = getattr(_kivolt, name)
    base = signal(600, seed=11).reshape(6, 100) * f32(0.5)
    views = ([base[::-2, ::3], base.T[:2]] if ndim == 2 else
             [base[1, ::-1], base[:, 7], base.ravel()[::-5]])
    for view in views:
        assert not view.flags.c_contiguous
        np.testing.assert_array_equal(f(view, **kwargs),
                                      f(np.ascontiguousarray(view), **kwargs))


def test_to_mono_without_channels_is_a_value_error():
    with pytest.raises(ValueError) as info:
        _kivolt.to_mono(np.zeros((0, 5), np.float32))
    assert str(info.value) == 'Invalid parameter `y`: has no channels'


@pytest.mark.parametrize('call', [
    lambda: _kivolt.tone(440.0, length=2**63 - 1),
    lambda: _kivolt.chirp(fmin=1.0, fmax=2.0, length=2**62),
    lambda: _kivolt.clicks(times=[0.0], length=2**61),
    lambda: _kivolt.fft_frequencies(n_fft=2**64 - 1),
    lambda: _kivolt.times_like(2**62),
    lambda: _kivolt.samples_like(2**62),
    lambda: _kivolt.cqt_frequencies(2**62),
    lambda: _kivolt.mel_frequencies(n_mels=2**62),
    lambda: _kivolt.tempo_frequencies(2**62),
    lambda: _kivolt.fourier_tempo_frequencies(win_length=2**63),
])
def test_lengths_beyond_memory_are_value_errors(call):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value).startswith('Invalid parameter `')
