"""Pieces with known key and chords, rendered for the key and chord
estimates: a pad of harmonic tones holding each chord for a bar, a bass on
the root (or alternating root and fifth), a melody of chord and scale tones
with passing notes, and drums or none.

Also the scores the estimates are judged by: the MIREX weighted key score
and the share of time whose chord (root and major/minor) is right."""
import numpy as np

SR = 22050
NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]

# Progressions as (semitones above the tonic, minor) per bar.
MAJOR_PROGRESSIONS = {
    'I-IV-V-I': [(0, False), (5, False), (7, False), (0, False)],
    'I-vi-IV-V': [(0, False), (9, True), (5, False), (7, False)],
    'I-V-vi-IV': [(0, False), (7, False), (9, True), (5, False)],
    'I-ii-V-I': [(0, False), (2, True), (7, False), (0, False)],
}
MINOR_PROGRESSIONS = {
    'i-iv-bVII-bIII': [(0, True), (5, True), (10, False), (3, False)],
    'i-bVI-bIII-bVII': [(0, True), (8, False), (3, False), (10, False)],
    'i-iv-V-i': [(0, True), (5, True), (7, False), (0, True)],
    'i-bVI-bVII-i': [(0, True), (8, False), (10, False), (0, True)],
}
BEATS_PER_CHORD = 4
LOOPS = 2


def chord_label(root, minor):
    return NAMES[root % 12] + ('m' if minor else '')


def key_label(tonic, minor):
    return f'{NAMES[tonic % 12]} {"minor" if minor else "major"}'


def hz(midi, a4=440.0):
    return a4 * 2.0 ** ((midi - 69) / 12)


def harmonic_tone(midi, seconds, partials, decay, rng, a4=440.0):
    """A tone of `partials` harmonics at 1/h, slightly detuned per note,
    with a short attack and an exponential decay of rate `decay`."""
    t = np.arange(int(seconds * SR)) / SR
    f = hz(midi, a4) * (1 + rng.uniform(-0.002, 0.002))
    tone = sum(np.sin(2 * np.pi * f * h * t + rng.uniform(0, 2 * np.pi)) / h
               for h in range(1, partials + 1) if f * h < SR / 2.2)
    envelope = np.minimum(1.0, t / 0.01) * np.exp(-decay * t)
    envelope *= np.minimum(1.0, (t[-1] - t) / 0.02 + 1e-3)
    return tone * envelope


def add(y, start, sound):
    i = int(start * SR)
    sound = sound[:max(0, len(y) - i)]
    y[i:i + len(sound)] += sound


def drums(y, beat, beats, rng):
    """Kick on beats 1 and 3, snare on 2 and 4, hi-hat on every eighth."""
    kick_t = np.arange(int(0.25 * SR)) / SR
    kick = np.sin(2 * np.pi * (50 * kick_t + 60 * (1 - np.exp(-kick_t * 30))
                               / 30)) * np.exp(-kick_t * 18)
    for k in range(beats):
        noise = rng.standard_normal(int(0.15 * SR))
        if k % 2 == 0:
            add(y, k * beat, 0.9 * kick)
        else:
            add(y, k * beat, 0.35 * noise * np.exp(-np.arange(len(noise))
                                                    / (0.04 * SR)))
        for half in (0, 0.5):
            hat = np.diff(rng.standard_normal(int(0.05 * SR)), prepend=0)
            add(y, (k + half) * beat,
                0.08 * hat * np.exp(-np.arange(len(hat)) / (0.01 * SR)))


def render(tonic, minor, progression, with_drums, bass_on_fifth, seed,
           a4=440.0):
    """(signal, chords [(start, end, label)], beat seconds), tuned to
    `a4`."""
    rng = np.random.default_rng(seed)
    bpm = rng.uniform(90, 130)
    beat = 60.0 / bpm
    bars = progression * LOOPS
    seconds = len(bars) * BEATS_PER_CHORD * beat + 0.5
    y = np.zeros(int(seconds * SR))
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    chords = []
    for bar, (degree, chord_minor) in enumerate(bars):
        root = (tonic + degree) % 12
        start = bar * BEATS_PER_CHORD * beat
        length = BEATS_PER_CHORD * beat
        chords.append((start, start + length, chord_label(root, chord_minor)))
        # The pad: the triad in close position between G3 and G4.
        for interval in (0, 3 if chord_minor else 4, 7):
            midi = 55 + (root + interval - 7) % 12
            add(y, start, 0.08 * harmonic_tone(midi, length, 6, 0.3, rng, a4))
        bass_root = 36 + root
        for k in range(BEATS_PER_CHORD):
            midi = bass_root + (7 if bass_on_fifth and k % 2 else 0)
            if midi > 47 + 7:
                midi -= 12
            add(y, start + k * beat,
                0.4 * harmonic_tone(midi, beat, 8, 1.5, rng, a4))
        # The melody: eighth notes, chord tones on the beats, scale tones
        # (often outside the chord) between them.
        for k in range(2 * BEATS_PER_CHORD):
            if k % 2 == 0:
                pc = root + rng.choice([0, 3 if chord_minor else 4, 7])
            else:
                pc = tonic + rng.choice(scale)
            midi = 67 + (pc - 7) % 12
            add(y, start + k * beat / 2,
                0.07 * harmonic_tone(midi, beat / 2, 4, 4.0, rng, a4))
    if with_drums:
        drums(y, beat, len(bars) * BEATS_PER_CHORD, rng)
    y = 0.8 * y / np.max(np.abs(y))
    chords[-1] = (chords[-1][0], seconds, chords[-1][2])
    return y.astype(np.float32), chords, beat


def pieces():
    """Every piece of the test set: each of the 24 keys with each
    progression of its mode, drums and the bass on the fifth alternating
    between them. Yields (name, key label, starts and ends on the tonic,
    render arguments)."""
    seed = 0
    for tonic in range(12):
        for minor, table in ((False, MAJOR_PROGRESSIONS),
                             (True, MINOR_PROGRESSIONS)):
            for name, progression in table.items():
                seed += 1
                tonic_chord = (0, minor)
                closed = (progression[0] == tonic_chord
                          and progression[-1] == tonic_chord)
                args = (tonic, minor, progression, seed % 2 == 0,
                        (seed // 2) % 2 == 0, seed)
                yield (f'{key_label(tonic, minor)} {name}',
                       key_label(tonic, minor), closed, args)


def mirex_key_score(estimate, truth):
    """1 for the key, 0.5 for the fifth above in the same mode, 0.3 for the
    relative key, 0.2 for the parallel key, else 0."""
    (et, em), (tt, tm) = (label.split() for label in (estimate, truth))
    e, t = NAMES.index(et), NAMES.index(tt)
    if em == tm:
        return 1.0 if e == t else 0.5 if (e - t) % 12 == 7 else 0.0
    relative = (e - t) % 12 == (3 if tm == 'minor' else 9)
    return 0.3 if relative else 0.2 if e == t else 0.0


def chord_accuracy(estimate, truth, step=0.01):
    """The share of the truth's time whose estimated label matches."""
    end = truth[-1][1]
    times = np.arange(0, end, step)

    def labels(spans):
        starts = np.array([s for s, _, _ in spans])
        index = np.clip(np.searchsorted(starts, times, side='right') - 1, 0,
                        len(spans) - 1)
        return np.array([spans[i][2] for i in index])
    return float(np.mean(labels(estimate) == labels(truth)))
