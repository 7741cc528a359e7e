"""A labelled corpus for the aggression models, synthesised offline.

Every piece is drawn from one recipe whose aggression level `a` in [0, 1] is
its label. What the level changes, and why it makes a piece sound more
aggressive:

- timbre: at 0 soft additive tones (sines with quickly falling partials, a
  piano-like decay); rising `a` blends in sawtooth chords driven into tanh
  distortion whose gain grows with a**2 (harsh, dense upper partials, the
  sound of overdriven guitars);
- rhythm: no drums at 0; then kick and snare, eighth and finally sixteenth
  hats and double kicks as `a` rises (denser, harder attacks), with the
  tempo drifting up;
- noise and compression: broadband noise and tanh compression grow with
  `a` (a flatter, brighter, louder-for-its-peak master);
- roughness: from `a` = 0.5 on, a second voice a semitone above the chord
  root adds beating.

Loudness is deliberately not part of the label: every piece is normalised to
a random peak level, so that level alone predicts nothing. Tempo, key,
chord progression and the random parts vary with the seed only, so the same
seed across levels gives a controlled series of one piece.
"""
import numpy as np

SR = 22050


TABLE = 4096


def _additive(freq, t, partials, rolloff):
    """Partials h = 1, 2, ... below Nyquist with amplitude rolloff**(h - 1),
    read from a one-period wavetable."""
    phase = np.arange(TABLE) / TABLE
    table = np.zeros(TABLE)
    for h in range(1, partials + 1):
        if freq * h >= SR / 2:
            break
        table += rolloff ** (h - 1) * np.sin(2 * np.pi * h * phase)
    index = ((freq * t) % 1.0) * TABLE
    return np.interp(index, np.arange(TABLE + 1), np.append(table, table[0]))


def _note(freq, seconds, a, rng_phase):
    """One chord tone: a soft decaying tone blended with a distorted saw."""
    t = np.arange(int(SR * seconds)) / SR
    soft = _additive(freq, t + rng_phase, 6, 0.35) * np.exp(-t * 2.5)
    saw = _additive(freq, t + rng_phase, 40, 0.92) / 3
    gain = 1 + 30 * a ** 2
    harsh = np.tanh(gain * saw) * np.minimum(1, t / 0.01)
    return (1 - a) * soft + a * harsh


def _drum_hits(length, beat_samples, a, rng):
    """Kick, snare and hats on a sixteenth grid, denser as `a` rises."""
    out = np.zeros(length)
    step = beat_samples // 4
    kick_len, snare_len, hat_len = int(0.12 * SR), int(0.1 * SR), int(0.03 * SR)
    tk = np.arange(kick_len) / SR
    kick = np.sin(2 * np.pi * (50 + 80 * np.exp(-tk * 30)) * tk) * np.exp(-tk * 18)
    snare = rng.standard_normal(snare_len) * np.exp(-np.arange(snare_len) / (0.03 * SR))
    hat = rng.standard_normal(hat_len) * np.exp(-np.arange(hat_len) / (0.006 * SR))
    hat = np.diff(hat, prepend=0)
    for i, start in enumerate(range(0, length - kick_len, step)):
        beat_pos = i % 16
        level = 0.4 + 0.6 * a
        if a >= 0.15 and beat_pos in (0, 8):
            out[start:start + kick_len] += level * kick
        if a >= 0.8 and beat_pos in (2, 10, 6, 14):
            out[start:start + kick_len] += level * kick
        if a >= 0.3 and beat_pos in (4, 12):
            out[start:start + snare_len] += level * snare
        hats = 4 if a >= 0.75 else 2 if a >= 0.5 else 0
        if hats and beat_pos % (4 // hats) == 0:
            out[start:start + hat_len] += 0.5 * level * hat
    return out


def piece(a, seed, seconds=15.0):
    """One piece at aggression level `a` (float32, 22050 Hz)."""
    rng = np.random.default_rng(seed)
    tempo = rng.uniform(70, 110) + 60 * a
    root = 110 * 2 ** (rng.integers(0, 12) / 12)
    progression = rng.choice([0, 3, 5, 7, 8, 10], size=4)
    minor = rng.random() < 0.5
    peak = rng.uniform(0.2, 0.9)
    phase = rng.random()
    drum_rng = np.random.default_rng(seed + 1)
    noise_rng = np.random.default_rng(seed + 2)

    beat = int(SR * 60 / tempo)
    bar = 4 * beat
    n = int(SR * seconds)
    y = np.zeros(n)
    for start in range(0, n, bar):
        degree = progression[(start // bar) % 4]
        f0 = root * 2 ** (degree / 12)
        chord = [f0, f0 * 2 ** ((3 if minor else 4) / 12), f0 * 1.5]
        if a >= 0.5:
            chord.append(f0 * 2 ** (1 / 12))
        # Calm pieces let a chord ring for the bar, aggressive ones restrike it
        # on every beat.
        strikes = 1 if a < 0.4 else 4
        length = bar // strikes
        for s in range(strikes):
            at = start + s * length
            if at >= n:
                break
            tone = sum(_note(f, length / SR, a, phase) for f in chord)
            end = min(n, at + len(tone))
            y[at:end] += tone[:end - at] / len(chord)
    y += 0.8 * _drum_hits(n, beat, a, drum_rng)
    y += 0.15 * a * noise_rng.standard_normal(n)
    squash = 1 + 6 * a
    y = np.tanh(squash * y / (np.max(np.abs(y)) + 1e-9)) / np.tanh(squash)
    return (peak * y / (np.max(np.abs(y)) + 1e-9)).astype(np.float32)


def levels(count, seed):
    """`count` levels spread evenly over [0, 1] in a seeded random order."""
    rng = np.random.default_rng(seed)
    return rng.permutation((np.arange(count) + rng.random(count)) / count)
