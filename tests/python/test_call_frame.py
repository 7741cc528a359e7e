"""Argument binding and conversion, error mapping and the frame's own checks.
(No argument reaches the internal fault: the binding tests in C++ probe it.)"""
import fractions
import math
import inspect

import numpy as np
import pytest

import _kivolt


class Index:
    def __index__(self):
        return 4


class FloatRaising:
    def __init__(self, exc):
        self.exc = exc

    def __float__(self):
        raise self.exc


def type_error_with_cause():
    try:
        raise ValueError('root cause')
    except ValueError as cause:
        error = TypeError('bad float')
        error.__cause__ = cause
        return error


BINDING_ERRORS = [
    # (function, args, kwargs, exception class, exact message)
    ('hz_to_mel', (), {}, TypeError,
     "hz_to_mel() missing 1 required positional argument: 'freq'"),
    ('hz_to_mel', (1.0, True), {}, TypeError,
     'hz_to_mel() takes 1 positional arguments but 2 were given'),
    ('fft_frequencies', (1.0,), {}, TypeError,
     'fft_frequencies() takes 0 positional arguments but 1 was given'),
    ('hz_to_mel', (1.0,), {'bogus': 1}, TypeError,
     "hz_to_mel() got an unexpected keyword argument 'bogus'"),
    ('hz_to_mel', (1.0,), {'freq': 2.0}, TypeError,
     "hz_to_mel() got multiple values for argument 'freq'"),
    ('blocks_to_time', ([1],), {}, TypeError,
     "blocks_to_time() missing 1 required keyword argument: 'block_length'"),
    ('chirp', (), {}, TypeError,
     "chirp() missing 2 required keyword arguments: 'fmin' and 'fmax'"),
    ('hz_to_mel', ('440',), {}, TypeError,
     "argument 'freq': 'str' object is not an instance of 'float'"),
    ('hz_to_mel', (None,), {}, TypeError,
     "argument 'freq': 'None' is not an instance of 'float'"),
    ('hz_to_mel', ([1.0, 2.0],), {}, TypeError,
     "argument 'freq': 'list' object is not an instance of 'float'"),
    ('hz_to_mel', (1.0,), {'htk': 1}, TypeError,
     "argument 'htk': 'int' object is not an instance of 'bool'"),
    ('hz_to_mel', (1.0,), {'htk': None}, TypeError,
     "argument 'htk': 'None' is not an instance of 'bool'"),
    ('fft_frequencies', (), {'n_fft': 2.0}, TypeError,
     "argument 'n_fft': 'float' object is not an instance of 'int'"),
    ('fft_frequencies', (), {'n_fft': None}, TypeError,
     "argument 'n_fft': 'None' is not an instance of 'int'"),
    ('fft_frequencies', (), {'n_fft': -1}, OverflowError,
     "can't convert negative int to unsigned"),
    ('frames_to_samples', (3,), {}, TypeError,
     "argument 'frames': 'int' object is not an instance of 'Sequence'"),
    ('frames_to_samples', ('123',), {}, TypeError,
     "argument 'frames': 'str' object is not an instance of 'Sequence'"),
    ('frames_to_samples', ([1, 'a'],), {}, TypeError,
     "argument 'frames': 'str' object is not an instance of 'int'"),
    ('frames_to_samples', ([1, -1],), {}, OverflowError,
     "can't convert negative int to unsigned"),
    # Conversion runs in signature order and stops at the first failure.
    ('hz_to_octs', ('x',), {'bins_per_octave': -1}, TypeError,
     "argument 'freq': 'str' object is not an instance of 'float'"),
    ('hz_to_mel', (FloatRaising(ValueError('nope')),), {}, ValueError,
     'nope'),
    # A library error reaches Python as the class of its variant.
    ('stft', (np.zeros(4096, np.float32),), {'pad_mode': 'wrap'}, ValueError,
     "Invalid parameter `pad_mode`: unsupported pad mode: 'wrap'"),
]


@pytest.mark.parametrize('name,args,kwargs,exc,message', BINDING_ERRORS)
def test_binding_and_conversion_errors(name, args, kwargs, exc, message):
    with pytest.raises(exc) as info:
        getattr(_kivolt, name)(*args, **kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message


@pytest.mark.parametrize('value', [2**64, 2**70])
def test_unsigned_too_large_is_overflow(value):
    with pytest.raises(OverflowError) as info:
        _kivolt.fft_frequencies(n_fft=value)
    assert not str(info.value).startswith('argument')


def test_prefixed_type_error_keeps_the_cause():
    with pytest.raises(TypeError) as info:
        _kivolt.hz_to_mel(FloatRaising(type_error_with_cause()))
    assert str(info.value) == "argument 'freq': bad float"
    assert isinstance(info.value.__cause__, ValueError)
    assert str(info.value.__cause__) == 'root cause'


ACCEPTED = [
    # Objects converted by the interpreter's own float and index rules.
    ('hz_to_mel', (1000,), {}, 15.0),
    ('hz_to_mel', (fractions.Fraction(1000),), {}, 15.0),
    ('hz_to_mel', (np.float32(1000.0),), {}, 15.0),
    ('hz_to_mel', (np.array(1000.0),), {}, 15.0),
    ('hz_to_mel', (440.0,), {'htk': np.bool_(False)},
     _kivolt.hz_to_mel(440.0)),
    ('samples_like', (Index(),), {'hop_length': np.uint64(2)}, [0, 2, 4, 6]),
    ('frames_to_samples', ((1, 2),), {'hop_length': True}, [1, 2]),
    ('frames_to_samples', (np.array([1, 2], dtype=np.uint64),), {},
     [512, 1024]),
    ('frames_to_samples', (b'\x01',), {}, [512]),
    ('frames_to_time', (), {'frames': [0], 'sr': 1, 'hop_length': 1}, [0.0]),
]


@pytest.mark.parametrize('name,args,kwargs,expected', ACCEPTED)
def test_accepted_values(name, args, kwargs, expected):
    result = getattr(_kivolt, name)(*args, **kwargs)
    assert list(np.atleast_1d(result)) == list(np.atleast_1d(expected))


def test_numpy_array_with_several_elements_is_not_a_scalar():
    with pytest.raises(TypeError) as info:
        _kivolt.hz_to_mel(np.array([1.0, 2.0]))
    assert str(info.value).startswith("argument 'freq': ")


def signal_entry_points():
    """Every exported function that takes a signal `y` and its rate `sr`."""
    found = set()
    for holder in (_kivolt, _kivolt.feature, _kivolt.effects):
        for name in holder.__all__:
            function = getattr(holder, name)
            if not callable(function):
                continue
            parameters = inspect.signature(function).parameters
            if 'y' in parameters and 'sr' in parameters:
                found.add((holder.__name__, name))
    return sorted(found)


# The keyword arguments an entry point needs besides y and sr.
NEEDED = {'yin': {'fmin': 100.0, 'fmax': 1000.0},
          'pyin': {'fmin': 100.0, 'fmax': 1000.0}}
OUTSIDE = 'Invalid parameter `sr`: sample rate {} Hz outside 1000..3072000 Hz'


def test_signal_entry_points_include_the_analyses():
    names = {name for _, name in signal_entry_points()}
    assert {'analyze_signal', 'analyze_aggression_signal', 'melody_separate',
            'pyin', 'melspectrogram', 'tempo', 'beat_track'} <= names


@pytest.mark.parametrize('holder,name', signal_entry_points())
@pytest.mark.parametrize('sr,message', [
    (44, OUTSIDE.format(44)),  # a rate typed in kHz
    (999, OUTSIDE.format(999)),
    (3_072_001, OUTSIDE.format(3_072_001)),
    (2**31, OUTSIDE.format(2**31)),
    (0, 'Invalid parameter `sr`: sample rate must be greater than zero'),
])
def test_signal_rates_are_held_to_the_decoders_range(holder, name, sr,
                                                     message):
    function = getattr(getattr(_kivolt, holder, _kivolt), name)
    with pytest.raises(ValueError) as info:
        function(y=np.zeros(4096, np.float32), sr=sr, **NEEDED.get(name, {}))
    assert str(info.value) == message


def test_real_signal_rates_are_held_to_the_range_too():
    y = np.zeros(4096, np.float32)
    for sr, text in [(999.5, '999.5'), (math.nan, 'nan'), (math.inf, 'inf'),
                     (1e-38, '1e-38')]:
        with pytest.raises(ValueError) as info:
            _kivolt.melspectrogram(y=y, sr=sr)
        assert str(info.value) == OUTSIDE.format(text)


def test_signal_rates_at_the_range_ends_are_taken():
    y = np.sin(np.arange(8192, dtype=np.float32) * 0.3)
    frames = len(_kivolt.onset_strength(y))
    for sr in (1000, 3_072_000):
        assert len(_kivolt.onset_strength(y, sr=sr)) == frames
        assert _kivolt.melspectrogram(y=y, sr=float(sr)).shape == (128, 17)


def test_rates_without_a_signal_are_not_held_to_the_range():
    # A synthesised signal or a unit conversion may use any rate.
    assert len(_kivolt.tone(10.0, sr=44, length=44)) == 44
    assert _kivolt.frames_to_time([2], sr=1.0, hop_length=1) == [2.0]
    assert _kivolt.resample(np.ones(4, np.float32), orig_sr=0,
                            target_sr=0).tolist() == [1.0] * 4


def test_results_are_fresh_owned_arrays():
    a = _kivolt.fft_frequencies(n_fft=8)
    b = _kivolt.fft_frequencies(n_fft=8)
    assert a.dtype == np.float32 and a.flags.c_contiguous
    assert a.flags.owndata and a.flags.writeable
    a[0] = 99.0
    assert b[0] == 0.0
    assert _kivolt.samples_like(2).dtype == np.uint64


@pytest.mark.parametrize('make', [
    lambda y: _kivolt.resample(y, orig_sr=22050, target_sr=44100),
    lambda y: _kivolt.istft(_kivolt.stft(y)),
    lambda y: _kivolt.phase_vocoder(_kivolt.stft(y), rate=1.5),
    lambda y: _kivolt.piptrack(y)[0],
])
def test_large_results_are_fresh_owned_arrays(make):
    y = np.sin(np.arange(1 << 19, dtype=np.float32) * 0.01)
    first, second = make(y), make(y)
    assert first.nbytes > 1 << 20
    for a in (first, second):
        assert a.flags.c_contiguous and a.flags.writeable and a.flags.aligned
        assert a.flags.owndata
    assert not np.shares_memory(first, second)
    np.testing.assert_array_equal(first, second)
    first[...] = 0
    assert np.any(second != 0)


def test_large_results_start_on_a_huge_page_and_resize():
    y = np.sin(np.arange(1 << 20, dtype=np.float32) * 0.01)
    s = _kivolt.stft(y)
    rows, cols = s.shape
    assert s.nbytes >= 4 << 20 and s.ctypes.data % (2 << 20) == 0
    head = s[:, :10].copy()
    # NumPy resizes through the memory's own handler.
    s.resize((2 * rows * cols,), refcheck=False)
    assert s.flags.owndata
    np.testing.assert_array_equal(s[:rows * cols].reshape(rows, cols)[:, :10],
                                  head)
    small = _kivolt.stft(y[:4096])
    assert small.nbytes < 4 << 20 and small.flags.owndata


def test_memory_of_a_freed_large_result_serves_one_result_at_a_time():
    y = np.sin(np.arange(1 << 20, dtype=np.float32) * 0.01)
    expected = _kivolt.stft(y)
    del expected
    # The first call takes the memory the freed result left; the second,
    # made while the first is alive, must not.
    first, second = _kivolt.stft(y), _kivolt.stft(y)
    assert not np.shares_memory(first, second)
    np.testing.assert_array_equal(first, second)
    del first
    third = _kivolt.resample(np.tile(y, 4), orig_sr=22050, target_sr=22050)
    assert not np.shares_memory(second, third)
    np.testing.assert_array_equal(third, np.tile(y, 4))
