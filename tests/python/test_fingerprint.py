"""Fingerprint matching: argument forms, scores and errors."""
import base64
import collections

import numpy as np
import pytest

import _kivolt

NOT_A_FINGERPRINT = (
    "fingerprint_match expects base64 fingerprint strings or analysis dicts "
    "containing a 'fingerprint' field (request it with "
    "features=['fingerprint'])")
BAD_FIRST = 'invalid base64 fingerprint (first argument)'
BAD_SECOND = 'invalid base64 fingerprint (second argument)'

FP_RATE = 11025
FRAME, HOP, BANDS = 2048, 1378, 33


def encode(words):
    return base64.b64encode(
        np.asarray(words, dtype='<u4').tobytes()).decode('ascii')


def reference_fingerprint(y):
    """Haitsma-Kalker sub-fingerprints of y at 11025 Hz, in float64."""
    ratio = (2000 / 300) ** (1 / BANDS)
    edges = 300 * ratio ** np.arange(BANDS + 1) / (FP_RATE / FRAME)
    lo, hi = np.floor(edges[:-1]).astype(int), np.ceil(edges[1:]).astype(int)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(FRAME) / (FRAME - 1))
    n_frames = (len(y) - FRAME) // HOP + 1
    frames = np.stack([y[f * HOP:f * HOP + FRAME] for f in range(n_frames)])
    power = np.abs(np.fft.rfft(frames * window, axis=1)) ** 2
    energy = np.log(np.stack([power[:, a:b].sum(axis=1)
                              for a, b in zip(lo, hi)], axis=1) + 1e-10)
    diff = energy[:, :-1] - energy[:, 1:]
    bits = diff[1:] > diff[:-1]
    weights = np.left_shift(np.uint64(1), np.arange(32, dtype=np.uint64))
    return (bits * weights).sum(axis=1)


def piece(seed, seconds=20.0):
    """A two-voice melody of decaying harmonic notes over noise bursts."""
    rng = np.random.default_rng(seed)
    beat = 0.35 + 0.05 * rng.integers(5)
    n = int(seconds * FP_RATE)
    y = np.zeros(n)
    t = np.arange(int(2 * beat * FP_RATE)) / FP_RATE
    for start in np.arange(0, seconds, beat / 2):
        first = int(start * FP_RATE)
        for voice in range(2):
            freq = 196 * 2 ** ((rng.integers(15) + 12 * voice) / 12)
            note = sum(np.sin(2 * np.pi * h * freq * t) / h for h in (1, 2, 3))
            note *= 0.12 * np.exp(-3 * t)
            y[first:first + len(t)] += note[:n - first]
        burst = rng.uniform(-0.15, 0.15, int(0.06 * FP_RATE))
        burst *= np.exp(-60 * np.arange(len(burst)) / FP_RATE)
        y[first:first + len(burst)] += burst[:n - first]
    return y.astype(np.float32)


RNG = np.random.default_rng(3)
WORDS = RNG.integers(0, 2 ** 32, size=60, dtype=np.uint64)
TEXT = encode(WORDS)
OTHER = encode(RNG.integers(0, 2 ** 32, size=60, dtype=np.uint64))


class Record(collections.abc.Mapping):
    """A read-only mapping that is not a dict."""

    def __init__(self, **items):
        self._items = items

    def __getitem__(self, key):
        return self._items[key]

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)


class Text(str):
    pass


class Raising:
    def __init__(self, exc):
        self.exc = exc

    def __getitem__(self, key):
        raise self.exc


@pytest.mark.parametrize('a, b, expected', [
    (TEXT, TEXT, 1.0),
    ({'fingerprint': TEXT}, TEXT, 1.0),
    (TEXT, {'bpm': 120.0, 'fingerprint': TEXT}, 1.0),
    (collections.UserDict(fingerprint=TEXT), Record(fingerprint=TEXT), 1.0),
    (Text(TEXT), {'fingerprint': Text(TEXT)}, 1.0),
    (' \n' + TEXT + '\t', TEXT, 1.0),
    (TEXT, OTHER, None),
    ('', TEXT, 0.0),
    (TEXT, '', 0.0),
    ('', '', 0.0),
    (encode(WORDS[:3]), encode(WORDS[:3]), 0.0),
    (encode(WORDS[:4]), encode(WORDS[:4]), 1.0),
    (TEXT, encode(WORDS[5:]), 1.0),
    (encode(WORDS[5:]), TEXT, 1.0),
    (TEXT, encode(WORDS[25:]), None),
    (encode([WORDS[0]] * 10), encode([~WORDS[0] & 0xFFFFFFFF] * 10), 0.0),
    # 8 of 256 bits differ: 1 - 2 * 8 / 256.
    (encode(WORDS[:8]), encode(np.r_[WORDS[:7], WORDS[7] ^ 0xFF]), 0.9375),
])
def test_scores(a, b, expected):
    score = _kivolt.fingerprint_match(a, b)
    assert type(score) is float
    if expected is None:
        assert 0.0 <= score < 0.3
    else:
        assert score == expected


def test_keyword_arguments():
    assert _kivolt.fingerprint_match(b=TEXT, a={'fingerprint': TEXT}) == 1.0


@pytest.mark.parametrize('a, b, message', [
    ({}, TEXT, NOT_A_FINGERPRINT),
    (TEXT, {}, NOT_A_FINGERPRINT),
    ({'fingerprint': None}, TEXT, NOT_A_FINGERPRINT),
    ({'fingerprint': TEXT.encode()}, TEXT, NOT_A_FINGERPRINT),
    (TEXT.encode(), TEXT, NOT_A_FINGERPRINT),
    (5, TEXT, NOT_A_FINGERPRINT),
    (None, TEXT, NOT_A_FINGERPRINT),
    ([TEXT], TEXT, NOT_A_FINGERPRINT),
    (Raising(RuntimeError('boom')), TEXT, NOT_A_FINGERPRINT),
    ('abc', TEXT, BAD_FIRST),
    (TEXT, 'abc', BAD_SECOND),
    ('abc', 'abc', BAD_FIRST),
    ({'fingerprint': 'AQID'}, TEXT, BAD_FIRST),  # 3 bytes
    (TEXT, TEXT[:-4] + 'AB=C', BAD_SECOND),
    (TEXT, TEXT.replace(TEXT[0], '*'), BAD_SECOND),
    ('\ud800AAA', TEXT, BAD_FIRST),
    # Both arguments are read before either is decoded.
    ('abc', {}, NOT_A_FINGERPRINT),
])
def test_errors(a, b, message):
    with pytest.raises(ValueError) as info:
        _kivolt.fingerprint_match(a, b)
    assert str(info.value) == message


def test_message_for_a_missing_field_has_146_characters():
    assert len(NOT_A_FINGERPRINT) == 146


def test_interrupts_from_item_access_pass_through():
    with pytest.raises(KeyboardInterrupt):
        _kivolt.fingerprint_match(Raising(KeyboardInterrupt()), TEXT)


@pytest.mark.parametrize('args, message', [
    ((TEXT,), "fingerprint_match() missing 1 required positional argument: "
              "'b'"),
    ((TEXT, TEXT, TEXT), 'fingerprint_match() takes 2 positional arguments '
                         'but 3 were given'),
])
def test_binding_errors(args, message):
    with pytest.raises(TypeError) as info:
        _kivolt.fingerprint_match(*args)
    assert str(info.value) == message


def copies():
    original = piece(1)
    rms = np.sqrt(np.mean(original.astype(np.float64) ** 2))
    noise = np.random.default_rng(9).normal(0, rms / 10, len(original))
    return original, {
        'quieter by 6 dB': (original * 10 ** (-6 / 20), True),
        'noise at 20 dB SNR': ((original + noise).astype(np.float32), True),
        'two hops and 100 samples late': (original[2 * HOP + 100:], True),
        'another piece': (piece(2), False),
    }


@pytest.mark.parametrize('name', list(copies()[1]))
def test_copies_of_a_recording_match_and_others_do_not(name):
    original, versions = copies()
    copy, same = versions[name]
    score = _kivolt.fingerprint_match(
        {'fingerprint': encode(reference_fingerprint(original))},
        encode(reference_fingerprint(copy)))
    assert (score > 0.3) == same
