"""Tempo estimation and beat tracking on synthetic click tracks."""
import numpy as np
import pytest

import _kivolt

SR, HOP = 22050, 512


def pulse_track(bpm, seconds=30.0, seed=0):
    """Drum-like clicks every beat from 0.1 s on, over low noise."""
    times = np.arange(0.1, seconds, 60.0 / bpm)
    rng = np.random.default_rng(seed)
    noise = 0.01 * rng.standard_normal(int(SR * seconds)).astype(np.float32)
    y = noise + _kivolt.clicks(times=times, length=len(noise),
                               click_duration=0.02)
    return y, times


def envelope_frames(times):
    """The first envelope frame whose flux sees each click: centred frames
    and the envelope's front padding put a click at sample s on frame
    floor(s / hop) + 1."""
    return np.floor(times * SR / HOP) + 1


@pytest.mark.parametrize('bpm', [90, 100, 120, 128, 140])
def test_tempo_and_beats_of_click_tracks(bpm):
    y, times = pulse_track(bpm)
    tempo, beats = _kivolt.beat_track(y=y)
    assert tempo == pytest.approx(bpm, rel=0.02)
    expected = envelope_frames(times)
    assert abs(len(beats) - len(expected)) <= 1
    after_first_bar = np.array(beats[4:])
    distance = np.abs(after_first_bar[:, None] - expected[None, :]).min(axis=1)
    assert distance.max() <= 1


@pytest.mark.parametrize('bpm,expected,folded', [
    # 60 BPM keeps its own octave: the 120 BPM candidate scores too low.
    (60, 60, 120),
    (174, 174, 174),
])
def test_slow_and_fast_tracks_and_folding(bpm, expected, folded):
    y, _ = pulse_track(bpm)
    assert _kivolt.beat_track(y=y)[0] == pytest.approx(expected, rel=0.02)
    assert _kivolt.beat_track(y=y, bpm_min=100.0, bpm_max=200.0)[0] == (
        pytest.approx(folded, rel=0.02))
    # 174 halves twice to fit under 80.
    assert _kivolt.beat_track(y=y, bpm_min=40.0, bpm_max=80.0)[0] == (
        pytest.approx(60 if bpm == 60 else 43.5, rel=0.02))


RANGE_ERRORS = [
    ({'bpm_min': 60.0}, 'bpm_min and bpm_max must be provided together'),
    ({'bpm_max': 60.0}, 'bpm_min and bpm_max must be provided together'),
    ({'bpm_min': 100.0, 'bpm_max': 90.0},
     'expected finite values with 0 < bpm_min < bpm_max'),
    ({'bpm_min': 0.0, 'bpm_max': 90.0},
     'expected finite values with 0 < bpm_min < bpm_max'),
    ({'bpm_min': 60.0, 'bpm_max': float('inf')},
     'expected finite values with 0 < bpm_min < bpm_max'),
    ({'bpm_min': 80.0, 'bpm_max': 150.0},
     'bpm_max must be at least double bpm_min for octave folding'),
]


@pytest.mark.parametrize('bounds,reason', RANGE_ERRORS)
def test_bad_ranges(bounds, reason):
    y, _ = pulse_track(120, seconds=8.0)
    with pytest.raises(ValueError) as info:
        _kivolt.beat_track(y=y, **bounds)
    assert str(info.value) == f'Invalid parameter `bpm_range`: {reason}'


@pytest.mark.parametrize('envelope', [
    [1.0, 2.0, 3.0],
    [0.5] * 200,
    [0.0] * 200,
    [1.0, float('nan')] * 100,
    [1.0, float('inf')] * 100,
])
def test_early_exits_return_the_start_tempo(envelope):
    e = np.array(envelope, dtype=np.float32)
    assert _kivolt.beat_track(onset_envelope=e, start_bpm=99.0,
                              bpm_min=80.0) == (99.0, [])


def test_missing_input():
    with pytest.raises(ValueError) as info:
        _kivolt.beat_track()
    assert str(info.value) == ('Invalid parameter `y`: either y or '
                               'onset_envelope must be provided')
    with pytest.raises(ValueError) as info:
        _kivolt.feature.tempo()
    assert str(info.value) == ('Invalid parameter `y`: provide y or '
                               'onset_envelope')


def test_trim_keeps_the_strong_middle():
    y, times = pulse_track(120, seconds=20.0)
    y[int(SR * 10):] = 0.0
    _, trimmed = _kivolt.beat_track(y=y)
    _, untrimmed = _kivolt.beat_track(y=y, trim=False)
    assert len(untrimmed) > len(trimmed)
    assert trimmed == untrimmed[untrimmed.index(trimmed[0]):][:len(trimmed)]
    assert trimmed[-1] <= 10 * SR / HOP + 2


@pytest.mark.parametrize('bpm', [90, 120, 140])
def test_tempogram_tempo(bpm):
    y, _ = pulse_track(bpm, seconds=20.0)
    assert _kivolt.feature.tempo(y=y) == pytest.approx(bpm, rel=0.04)
    envelope = _kivolt.onset_strength(y)
    assert _kivolt.feature.tempo(onset_envelope=envelope) == (
        _kivolt.feature.tempo(y=y))


def test_tempogram_tempo_edges():
    y, _ = pulse_track(120, seconds=5.0)
    assert _kivolt.feature.tempo(y=y, max_tempo=20.0, start_bpm=111.0) == (
        pytest.approx(111.0))
    short = np.ones(3, dtype=np.float32)
    assert _kivolt.feature.tempo(onset_envelope=short, start_bpm=97.0) == (
        pytest.approx(97.0))


@pytest.mark.parametrize('kwargs,message', [
    (dict(hop_length=0), 'Invalid parameter `hop_length`: must be > 0'),
    (dict(sr=3_072_000, hop_length=1),
     'Invalid parameter `sr`: sr / hop_length must not exceed 192000 frames '
     'per second'),
])
def test_envelope_frame_rates_are_checked(kwargs, message):
    envelope = np.abs(np.random.default_rng(2).standard_normal(500)).astype(
        np.float32)
    with pytest.raises(ValueError) as info:
        _kivolt.beat_track(onset_envelope=envelope, **kwargs)
    assert str(info.value) == message
