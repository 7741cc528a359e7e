"""Rendered pieces of known metre for the rhythm tests: a chord progression
with one chord per bar, played by a bass and a keyboard in a pattern that
suits the metre, with or without a drum kit, at a chosen tempo.

Each piece knows its beat and downbeat times. The patterns are the common
ones: in 4/4 a bass on beats 1 and 3 and chords on every beat or a held pad,
kick on 1 and 3, snare on 2 and 4, hats on the eighths; in 3/4 a waltz
(bass on 1, chords on 2 and 3), kick on 1, snare on 2 and 3."""
from dataclasses import dataclass

import numpy as np

import _kivolt

SR = 22050
# Major-key progressions in scale degrees (semitones above the tonic, and
# whether the triad is minor), one chord per bar.
PROGRESSIONS = [
    [(0, False), (7, False), (9, True), (5, False)],   # I V vi IV
    [(0, False), (5, False), (7, False), (0, False)],  # I IV V I
    [(9, True), (5, False), (0, False), (7, False)],   # vi IV I V
    [(0, False), (9, True), (2, True), (7, False)],    # I vi ii V
]


@dataclass
class Piece:
    y: np.ndarray          # float32 mono at SR
    beats_per_bar: int
    bpm: float
    beat_times: np.ndarray
    downbeat_times: np.ndarray


def _decay(seconds, rate):
    t = np.arange(int(seconds * SR)) / SR
    return t, np.exp(-rate * t) * np.minimum(1.0, t / 0.005)


def _harmonic_note(freq, seconds, rate=4.0, partials=6):
    t, env = _decay(seconds, rate)
    wave = sum(np.sin(2 * np.pi * k * freq * t) / k
               for k in range(1, partials + 1) if k * freq < SR / 2)
    return env * wave


def _kick():
    t, env = _decay(0.25, 18.0)
    return np.sin(2 * np.pi * (50 + 90 * np.exp(-t * 35)) * t) * env


def _snare(rng):
    t, env = _decay(0.2, 22.0)
    noise = np.diff(rng.standard_normal(len(t) + 1))
    return (0.6 * noise + 0.5 * np.sin(2 * np.pi * 190 * t)) * env


def _hat(rng):
    t, env = _decay(0.05, 90.0)
    return np.diff(np.diff(rng.standard_normal(len(t) + 2))) * env * 0.25


def _add(out, sound, at_sec, gain):
    start = int(round(at_sec * SR))
    end = min(len(out), start + len(sound))
    if start < end:
        out[start:end] += gain * sound[:end - start]


def _midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12)


def render(beats_per_bar, bpm, drums, seed, seconds=24.0):
    """A piece in `beats_per_bar`/4 at `bpm`; the first downbeat lies at
    0.5 s and the piece starts on it."""
    rng = np.random.default_rng(seed)
    beat = 60.0 / bpm
    tonic = 48 + int(rng.integers(0, 12))
    progression = PROGRESSIONS[int(rng.integers(len(PROGRESSIONS)))]
    held_pad = bool(rng.integers(2)) and beats_per_bar == 4
    out = np.zeros(int(seconds * SR))
    beat_times = np.arange(0.5, seconds - 0.3, beat)
    for i, t0 in enumerate(beat_times):
        position = i % beats_per_bar
        degree, minor = progression[(i // beats_per_bar) % len(progression)]
        root = tonic + degree
        triad = [root + 12, root + 12 + (3 if minor else 4), root + 19]
        bass_on = position == 0 or (beats_per_bar == 4 and position == 2)
        if bass_on:
            bass = root - 12 if position == 0 else root - 5
            _add(out, _harmonic_note(_midi_hz(bass), 2 * beat, 3.0), t0, 0.5)
        if held_pad and position == 0:
            for note in triad:
                _add(out, _harmonic_note(_midi_hz(note), beats_per_bar * beat,
                                         0.8, 4), t0, 0.12)
        elif not held_pad and (beats_per_bar == 4 or position > 0):
            for note in triad:
                _add(out, _harmonic_note(_midi_hz(note), beat, 6.0), t0, 0.12)
        if drums:
            if position == 0 or (beats_per_bar == 4 and position == 2):
                _add(out, _kick(), t0, 0.9)
            else:
                _add(out, _snare(rng), t0, 0.6)
            for half in (0.0, 0.5):
                _add(out, _hat(rng), t0 + half * beat, 1.0)
    out *= 0.8 / np.abs(out).max()
    return Piece(out.astype(np.float32), beats_per_bar, bpm, beat_times,
                 beat_times[::beats_per_bar])


def accented_clicks(beats_per_bar, bpm, seconds=24.0):
    """A click on every beat and a louder, lower click on each bar's first."""
    beat_times = np.arange(0.5, seconds - 0.2, 60.0 / bpm)
    accents = beat_times[::beats_per_bar]
    n = int(SR * seconds)
    y = 0.3 * _kivolt.clicks(times=beat_times, sr=SR, length=n,
                             click_duration=0.03)
    y += 0.7 * _kivolt.clicks(times=accents, sr=SR, length=n,
                              click_freq=500.0, click_duration=0.08)
    return Piece(y.astype(np.float32), beats_per_bar, bpm, beat_times, accents)


def f_measure(estimated, reference, tolerance=0.07):
    """Onset-style F-measure: each reference time matched at most once."""
    estimated = np.asarray(estimated, float)
    reference = np.asarray(reference, float)
    if len(estimated) == 0 or len(reference) == 0:
        return 0.0
    used = np.zeros(len(estimated), bool)
    hits = 0
    for r in reference:
        free = np.flatnonzero(~used & (np.abs(estimated - r) <= tolerance))
        if len(free):
            used[free[np.argmin(np.abs(estimated[free] - r))]] = True
            hits += 1
    precision, recall = hits / len(estimated), hits / len(reference)
    return 0.0 if hits == 0 else 2 * precision * recall / (precision + recall)
