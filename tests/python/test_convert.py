"""Unit conversions and frequency grids against their float32 formulas."""
import ctypes
import ctypes.util
import math

import numpy as np
import pytest

import _kivolt

f32 = np.float32
NAN = float('nan')


def _libm_float_function(name, arity=1):
    """A single-precision C library function returning numpy float32, so the
    references round exactly as the library's own arithmetic does."""
    function = getattr(ctypes.CDLL(ctypes.util.find_library('m')), name)
    function.restype = ctypes.c_float
    function.argtypes = [ctypes.c_float] * arity
    return lambda *args: f32(function(*(float(a) for a in args)))


log10f = _libm_float_function('log10f')
logf = _libm_float_function('logf')
expf = _libm_float_function('expf')
exp2f = _libm_float_function('exp2f')
log2f = _libm_float_function('log2f')
powf = _libm_float_function('powf', 2)


def ref_hz_to_mel(f, htk=False):
    f = f32(f)
    if htk:
        return f32(2595) * log10f(f32(1) + f / f32(700))
    if f < f32(1000):
        return f / f32(66.666664)
    return logf(f / f32(1000)) / f32(0.068751775) + f32(15)


def ref_mel_to_hz(m, htk=False):
    m = f32(m)
    if htk:
        return (powf(f32(10), m / f32(2595)) - f32(1)) * f32(700)
    if m < f32(15):
        return m * f32(66.666664)
    return expf((m - f32(15)) * f32(0.068751775)) * f32(1000)


def ref_hz_to_midi(f, a4=440.0):
    f = f32(f)
    if not f > 0:
        return f32(NAN)
    return log2f(f / f32(a4)) * f32(12) + f32(69)


def ref_midi_to_hz(m, a4=440.0):
    return exp2f((f32(m) - f32(69)) / f32(12)) * f32(a4)


def origin(tuning, bpo, a4):
    return (exp2f(f32(tuning) / f32(bpo)) * f32(a4)) * f32(0.0625)


def ref_hz_to_octs(f, tuning=0.0, bins_per_octave=12, a4=440.0):
    return log2f(f32(f) / origin(tuning, bins_per_octave, a4))


def ref_octs_to_hz(o, tuning=0.0, bins_per_octave=12, a4=440.0):
    return exp2f(f32(o)) * origin(tuning, bins_per_octave, a4)


def ref_a4_to_tuning(a4, bins_per_octave=12):
    return log2f(f32(a4) / f32(440)) * f32(bins_per_octave)


def ref_tuning_to_a4(t, bins_per_octave=12):
    return exp2f(f32(t) / f32(bins_per_octave)) * f32(440)


def assert_f32_equal(actual, expected):
    """Bit-for-bit equal as float32 values (NaN where NaN is expected)."""
    actual = np.asarray(actual, dtype=np.float64)
    expected = np.asarray(expected, dtype=np.float32).astype(np.float64)
    assert actual.shape == expected.shape
    np.testing.assert_array_equal(actual, expected)
    assert np.all(np.isnan(actual) | (actual == actual.astype(np.float32)))


FREQS = [0.0, 1e-3, 20.0, 440.0, 999.0, 999.99994, 1000.0, 1000.0001,
         4186.01, 22050.0, -5.0]
SCALARS = [
    (_kivolt.hz_to_mel, ref_hz_to_mel, [{}, {'htk': True}], FREQS),
    (_kivolt.mel_to_hz, ref_mel_to_hz, [{}, {'htk': True}],
     [0.0, 5.0, 14.999999, 15.0, 15.5, 30.0, 2595.0, -1.0]),
    (_kivolt.hz_to_midi, ref_hz_to_midi, [{}, {'a4': 432.0}], FREQS),
    (_kivolt.midi_to_hz, ref_midi_to_hz, [{}, {'a4': 432.0}],
     [0.0, 21.0, 60.0, 69.0, 69.5, 127.0, -12.0]),
    (_kivolt.hz_to_octs, ref_hz_to_octs,
     [{}, {'tuning': -0.25, 'bins_per_octave': 24, 'a4': 442.0}], FREQS),
    (_kivolt.octs_to_hz, ref_octs_to_hz,
     [{}, {'tuning': 0.3, 'bins_per_octave': 36}], [0.0, 1.5, 4.0, 8.25]),
    (_kivolt.A4_to_tuning, ref_a4_to_tuning, [{}, {'bins_per_octave': 36}],
     [415.3, 432.0, 440.0, 446.0]),
    (_kivolt.tuning_to_A4, ref_tuning_to_a4, [{}, {'bins_per_octave': 36}],
     [-0.5, 0.0, 0.1, 1.0]),
]


@pytest.mark.parametrize('function,reference,options,values', SCALARS,
                         ids=lambda v: getattr(v, '__name__', None))
def test_scalar_conversions_match_their_float32_formulas(function, reference,
                                                         options, values):
    for kwargs in options:
        for v in values:
            result = function(v, **kwargs)
            assert type(result) is float
            assert_f32_equal(result, reference(v, **kwargs))


EXACT = [
    (_kivolt.hz_to_mel, (1000.0,), {}, 15.0),
    (_kivolt.hz_to_midi, (440.0,), {}, 69.0),
    (_kivolt.hz_to_midi, (880.0,), {'a4': None}, 81.0),
    (_kivolt.hz_to_midi, (0.0,), {}, NAN),
    (_kivolt.hz_to_midi, (-5.0,), {}, NAN),
    (_kivolt.midi_to_hz, (69.0,), {'a4': 432.0}, 432.0),
    (_kivolt.hz_to_octs, (440.0,), {}, 4.0),
    (_kivolt.octs_to_hz, (4.0,), {}, 440.0),
    (_kivolt.A4_to_tuning, (440.0,), {}, 0.0),
    (_kivolt.tuning_to_A4, (0.0,), {}, 440.0),
]


@pytest.mark.parametrize('function,args,kwargs,expected', EXACT)
def test_exact_values(function, args, kwargs, expected):
    result = function(*args, **kwargs)
    if math.isnan(expected):
        assert math.isnan(result)
    else:
        assert result == expected


def test_slaney_branch_is_chosen_on_the_float32_value():
    # 999.99999 rounds to 1000.0 in float32 and takes the logarithmic branch.
    assert _kivolt.hz_to_mel(999.99999) == 15.0
    assert _kivolt.hz_to_mel(999.0) == float(f32(999.0) / f32(66.666664))


@pytest.mark.parametrize('htk', [False, True])
def test_mel_round_trip(htk):
    for f in [50.0, 440.0, 999.0, 1000.0, 3000.0, 16000.0]:
        back = _kivolt.mel_to_hz(_kivolt.hz_to_mel(f, htk=htk), htk=htk)
        assert back == pytest.approx(f, rel=1e-5)


TIME_CASES = [
    (_kivolt.frames_to_samples, ([0, 3, 7],), {'hop_length': 4}, [0, 12, 28]),
    (_kivolt.frames_to_samples, ([2**63],), {'hop_length': 2}, [0]),
    (_kivolt.frames_to_samples, ([],), {}, []),
    (_kivolt.samples_to_frames, ([0, 511, 512, 1025],), {}, [0, 0, 1, 2]),
    (_kivolt.samples_to_frames, ([],), {'hop_length': 0}, []),
    (_kivolt.time_to_samples, ([2.5],), {'sr': 1.0}, [3]),
    (_kivolt.time_to_samples, ([0.5, 1.5, -2.0, NAN],), {'sr': 1.0},
     [1, 2, 0, 0]),
    (_kivolt.time_to_samples, ([1e30],), {}, [2**64 - 1]),
    (_kivolt.time_to_frames, ([-1.0],), {}, [0]),
    (_kivolt.time_to_frames, ([0.0, 1.0, 2.0],), {}, [0, 43, 86]),
    (_kivolt.blocks_to_samples, ([0, 2],), {'block_length': 64}, [0, 128]),
    (_kivolt.blocks_to_frames, ([1, 3],), {'block_length': 1000,
                                           'hop_length': 512}, [1, 5]),
    (_kivolt.blocks_to_frames, ([],), {'block_length': 1, 'hop_length': 0},
     []),
]


@pytest.mark.parametrize('function,args,kwargs,expected', TIME_CASES)
def test_integer_time_conversions(function, args, kwargs, expected):
    assert function(*args, **kwargs) == expected


def test_float_time_conversions_match_float32_formulas():
    frames = [0, 1, 10, 1000, 123457]
    sr, hop = 44100.0, 256
    assert_f32_equal(_kivolt.frames_to_time(frames, sr=sr, hop_length=hop),
                     [(f32(f) * f32(hop)) / f32(sr) for f in frames])
    assert_f32_equal(_kivolt.samples_to_time(frames, sr=sr),
                     [f32(f) / f32(sr) for f in frames])
    assert_f32_equal(_kivolt.blocks_to_time(frames, block_length=64, sr=sr),
                     [(f32(b) * f32(64)) / f32(sr) for b in frames])
    times = [0.0, 0.1, 1.234, 59.99]
    assert _kivolt.time_to_frames(times, sr=sr, hop_length=hop) == [
        int(np.floor((f32(t) * f32(sr)) / f32(hop))) for t in times]
    assert isinstance(_kivolt.frames_to_time([1])[0], float)


@pytest.mark.parametrize('call', [
    lambda: _kivolt.samples_to_frames([100], hop_length=0),
    lambda: _kivolt.blocks_to_frames([1], block_length=4, hop_length=0),
])
def test_hop_length_zero_is_the_callers_error(call):
    # A plain ValueError, which `except Exception` catches, not the
    # internal fault.
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == 'Invalid parameter `hop_length`: must be > 0'


def test_hop_length_zero_divides_nothing_in_an_empty_input():
    assert _kivolt.samples_to_frames([], hop_length=0) == []
    assert _kivolt.blocks_to_frames([], block_length=4, hop_length=0) == []


def ref_mel_frequencies(n_mels=128, fmin=0.0, fmax=11025.0, htk=False):
    lo, hi = ref_hz_to_mel(fmin, htk), ref_hz_to_mel(fmax, htk)
    denominator = f32(n_mels - 1) if n_mels > 1 else f32(1)
    return [ref_mel_to_hz((f32(i) * (hi - lo)) / denominator + lo, htk)
            for i in range(n_mels)]


GRID_CASES = [
    (_kivolt.fft_frequencies, (), {'sr': 44100.0, 'n_fft': 1024},
     lambda: [(f32(i) * f32(44100)) / f32(1024) for i in range(513)]),
    (_kivolt.mel_frequencies, (), {},
     lambda: ref_mel_frequencies()),
    (_kivolt.mel_frequencies, (), {'n_mels': 40, 'fmin': 30.0,
                                   'fmax': 8000.0, 'htk': True},
     lambda: ref_mel_frequencies(40, 30.0, 8000.0, True)),
    (_kivolt.cqt_frequencies, (84,), {},
     lambda: [exp2f(f32(i) / f32(12)) * f32(32.7032) for i in range(84)]),
    (_kivolt.tempo_frequencies, (6,), {'hop_length': 256, 'sr': 44100.0},
     lambda: [0.0] + [(f32(44100) * f32(60)) / (f32(i) * f32(256))
                      for i in range(1, 6)]),
    (_kivolt.fourier_tempo_frequencies, (), {},
     lambda: [((f32(i) * f32(22050)) * f32(60)) / (f32(512) * f32(384))
              for i in range(193)]),
    (_kivolt.times_like, (5,), {'sr': 8000.0, 'hop_length': 100},
     lambda: [(f32(i) * f32(100)) / f32(8000) for i in range(5)]),
]


@pytest.mark.parametrize('function,args,kwargs,reference', GRID_CASES)
def test_grids_match_their_float32_formulas(function, args, kwargs, reference):
    grid = function(*args, **kwargs)
    assert grid.dtype == np.float32 and grid.ndim == 1
    assert_f32_equal(grid, reference())


GRID_EDGES = [
    (_kivolt.fft_frequencies, (), {'n_fft': 1}, [0.0]),
    (_kivolt.tempo_frequencies, (3,), {}, [0.0, 2583.984375, 1291.9921875]),
    (_kivolt.mel_frequencies, (), {'n_mels': 0}, []),
    (_kivolt.cqt_frequencies, (0,), {}, []),
]


@pytest.mark.parametrize('function,args,kwargs,expected', GRID_EDGES)
def test_grid_edge_cases(function, args, kwargs, expected):
    assert function(*args, **kwargs).tolist() == expected


def test_grid_edges_beyond_the_table():
    full = _kivolt.fft_frequencies()
    assert len(full) == 1025 and full[-1] == 11025.0
    assert np.isnan(_kivolt.fft_frequencies(n_fft=0)).tolist() == [True]
    one = _kivolt.mel_frequencies(n_mels=1, fmin=100.0)
    assert one.tolist() == pytest.approx([100.0], rel=1e-6)
    assert _kivolt.cqt_frequencies(1)[0] == f32(32.7032)
    samples = _kivolt.samples_like(3, hop_length=4)
    assert samples.dtype == np.uint64 and samples.tolist() == [0, 4, 8]
