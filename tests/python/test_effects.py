"""trim, split, split_with_constraints and melody_separate on signals with
known silences and tones, against NumPy transcriptions."""
import numpy as np
import pytest

import _kivolt

f32 = np.float32
SR = 22050


def sine(freq, seconds, amplitude=0.5):
    t = np.arange(int(SR * seconds)) / SR
    return (amplitude * np.sin(2 * np.pi * freq * t)).astype(f32)


def gaps_signal():
    """Tones separated by silences of 0.3 s and longer; returns the signal
    and the sample intervals of its tones."""
    parts = [np.zeros(int(0.5 * SR), f32), sine(220, 0.4), np.zeros(int(0.3 * SR), f32),
             sine(440, 0.7), np.zeros(int(0.8 * SR), f32), sine(330, 0.25),
             np.zeros(int(0.35 * SR), f32)]
    y = np.concatenate(parts)
    bounds = np.cumsum([0] + [len(p) for p in parts])
    return y, [(bounds[i], bounds[i + 1]) for i in (1, 3, 5)]


def ref_loud_frames(y, top_db=60.0, frame_length=2048, hop_length=512):
    padded = np.pad(y.astype(np.float64), frame_length // 2)
    n = (len(y) - frame_length % 2) // hop_length + 1
    r = np.array([np.sqrt(np.sum(padded[k * hop_length:k * hop_length + frame_length] ** 2)
                          / frame_length) for k in range(n)])
    if n == 0 or r.max() <= 0:
        return None
    return r >= r.max() * 10 ** (-top_db / 20)


def ref_split(y, **kwargs):
    loud = ref_loud_frames(y, **kwargs)
    hop = kwargs.get('hop_length', 512)
    if loud is None:
        return []
    edges = np.flatnonzero(np.diff(np.concatenate([[0], loud.astype(int), [0]])))
    return [(int(a * hop), int(min(b * hop, len(y)))) for a, b in edges.reshape(-1, 2)]


def test_split_finds_the_tones_between_silences():
    y, tones = gaps_signal()
    intervals = _kivolt.split(y)
    assert len(intervals) == len(tones)
    slack = 512 + 1024  # one hop and half a frame
    for (start, end), (a, b) in zip(intervals, tones):
        assert abs(start - a) <= slack and abs(end - b) <= slack
        assert start % 512 == 0
    assert intervals == ref_split(y)
    assert intervals == _kivolt.effects.split(y)


@pytest.mark.parametrize('kwargs', [
    dict(), dict(top_db=20.0), dict(top_db=0.0), dict(frame_length=1000, hop_length=300),
    dict(frame_length=1, hop_length=64),
])
def test_split_matches_the_numpy_transcription(kwargs):
    y, _ = gaps_signal()
    y = y * np.linspace(0.2, 1.0, len(y), dtype=f32)  # unequal loudness
    assert _kivolt.split(y, **kwargs) == ref_split(y, **kwargs)


def test_trim_cuts_leading_and_trailing_silence():
    y = np.concatenate([np.zeros(int(0.75 * SR), f32), sine(440, 0.5),
                        np.zeros(int(0.75 * SR), f32)])
    trimmed, (start, end) = _kivolt.trim(y)
    assert start % 512 == 0 and abs(start - 0.75 * SR) <= 512 + 1024
    assert abs(end - 1.25 * SR) <= 512 + 1024
    assert [(start, end)] == _kivolt.split(y)
    np.testing.assert_array_equal(trimmed, y[start:end])
    trimmed[:] = 7  # a copy, not a view of y
    assert y.max() < 1


def test_trim_and_split_of_silence_and_of_a_loud_end():
    trimmed, bounds = _kivolt.trim(np.zeros(5000, f32))
    assert len(trimmed) == 0 and trimmed.dtype == f32 and bounds == (0, 0)
    assert _kivolt.split(np.zeros(5000, f32)) == []
    y = np.concatenate([np.zeros(SR, f32), sine(300, 0.5)])
    assert _kivolt.split(y)[-1][1] == len(y)
    assert _kivolt.trim(y)[1][1] == len(y)


def test_trim_with_a_negative_top_db_keeps_the_first_hop():
    y = sine(300, 0.5)
    trimmed, bounds = _kivolt.trim(y, top_db=-10.0)
    assert bounds == (0, 512) and len(trimmed) == 512


def test_split_with_constraints_merges_short_pauses_then_drops_short_pieces():
    pieces = [sine(220, 0.3), np.zeros(int(0.2 * SR), f32), sine(330, 0.3),
              np.zeros(int(0.6 * SR), f32), sine(440, 0.05), np.zeros(int(0.6 * SR), f32)]
    y = np.concatenate(pieces)
    plain = _kivolt.split(y)
    assert len(plain) == 3
    merged = _kivolt.split_with_constraints(y, min_silence_duration=0.3)
    assert merged == [(plain[0][0], plain[1][1]), plain[2]]
    assert _kivolt.split_with_constraints(y, min_silence_duration=0.05) == plain
    filtered = _kivolt.split_with_constraints(y, min_silence_duration=0.3,
                                              min_signal_duration=0.2)
    assert filtered == [(plain[0][0], plain[1][1])]
    # Filtering alone drops both 0.3 s tones at 0.5 s; merged first, they stay.
    assert _kivolt.split_with_constraints(y, min_signal_duration=0.5) == []
    assert _kivolt.split_with_constraints(y, min_silence_duration=0.3,
                                          min_signal_duration=0.5) == filtered
    assert _kivolt.split_with_constraints(y, min_signal_duration=100.0) == []
    assert _kivolt.split_with_constraints(y, min_silence_duration=-1.0,
                                          min_signal_duration=-1.0) == plain
    # The sample rate converts the durations: at 1 kHz, 0.3 ms is no sample.
    assert _kivolt.split_with_constraints(
        y, sr=1000, min_silence_duration=0.0003) == plain


@pytest.mark.parametrize('call, error, message', [
    (lambda y: _kivolt.split(y, hop_length=0), ValueError, '`hop_length`'),
    (lambda y: _kivolt.trim(y, hop_length=-1), OverflowError, None),
    (lambda y: _kivolt.split(y.astype(np.float64)), TypeError, "argument 'y'"),
    (lambda y: _kivolt.split_with_constraints(y, min_silence_duration='1'),
     TypeError, "argument 'min_silence_duration'"),
    (lambda y: _kivolt.melody_separate(y, hop_length=0), ValueError, '`hop_length`'),
    (lambda y: _kivolt.melody_separate(y[:0]), ValueError, 'Audio validation failed'),
    (lambda y: _kivolt.melody_separate(y, fmin=0.0), ValueError, '`fmin`'),
])
def test_errors(call, error, message):
    y = sine(300, 0.2)
    with pytest.raises(error, match=message):
        call(y)


def test_empty_signal_and_zero_frame_length_are_silent():
    assert _kivolt.split(np.zeros(0, f32)) == []
    assert _kivolt.trim(np.zeros(0, f32), frame_length=1)[1] == (0, 0)
    assert _kivolt.split(sine(300, 0.2), frame_length=0) == []


def tone_over_noise(seconds=2.0):
    rng = np.random.default_rng(5)
    t = np.arange(int(SR * seconds)) / SR
    melody = (0.4 * np.sin(2 * np.pi * 220 * t)).astype(f32)
    noise = (0.05 * rng.standard_normal(len(t))).astype(f32)
    return melody, noise


def energy(x):
    return float(np.sum(np.asarray(x, np.float64) ** 2))


# An odd n_fft gives (n_fft + 1) / 2 bins, which the inverse transform must
# not read as n_fft - 1 points.
@pytest.mark.parametrize('n_fft', [2048, 2047])
def test_melody_separate_splits_a_tone_from_its_noise_bed(n_fft):
    melody, noise = tone_over_noise()
    y = melody + noise
    out_melody, out_rest = _kivolt.melody_separate(y, n_fft=n_fft)
    assert len(out_melody) == len(out_rest) == len(y)
    assert out_melody.dtype == out_rest.dtype == f32
    # Most of the tone's energy is in the melody ...
    assert energy(out_melody) > 0.9 * energy(melody)
    assert energy(out_melody - melody) < 0.1 * energy(melody)
    # ... and most of the noise in the accompaniment.
    assert energy(out_rest - noise) < 0.2 * energy(noise)
    inner = slice(2048, len(y) - 2048)
    np.testing.assert_allclose(out_melody[inner] + out_rest[inner], y[inner], atol=1e-4)


def test_melody_separate_with_nothing_to_keep_gives_everything_to_the_rest():
    melody, noise = tone_over_noise(0.5)
    y = melody + noise
    stft = _kivolt.stft(y, hop_length=512)
    whole = _kivolt.istft(stft, hop_length=512, length=len(y))
    for kwargs in (dict(n_harmonics=0), dict(fmin=2000.0, fmax=2100.0)):
        out_melody, out_rest = _kivolt.melody_separate(y, **kwargs)
        assert not out_melody.any()
        np.testing.assert_array_equal(out_rest[:len(whole)], whole)
        assert not out_rest[len(whole):].any()
    silence = np.zeros(5000, f32)
    out_melody, out_rest = _kivolt.melody_separate(silence)
    assert len(out_melody) == 5000 and not out_melody.any() and not out_rest.any()


def test_melody_separate_stops_at_nyquist_with_a_high_fmax():
    y = sine(1500, 1.0)
    out_melody, out_rest = _kivolt.melody_separate(y, sr=SR, fmin=500.0,
                                                   fmax=30000.0, n_harmonics=100)
    assert len(out_melody) == len(y)
    assert energy(out_melody) > 0.9 * energy(y)


def test_effects_are_bound_in_the_submodule_and_at_the_top():
    for name in ('trim', 'split', 'split_with_constraints', 'melody_separate'):
        assert getattr(_kivolt.effects, name).__module__ == 'effects'
        assert getattr(_kivolt, name).__module__ == '_kivolt'
