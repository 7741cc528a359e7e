"""Key detection through the analysis: synthesised cadences in all 24 keys,
and the key fields that valence pulls in."""
import numpy as np
import pytest

import _kivolt

SR = 22050
TONICS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def harmonic_tone(midi, seconds):
    t = np.arange(int(SR * seconds)) / SR
    f = 440.0 * 2 ** ((midi - 69) / 12)
    envelope = np.minimum(1, np.minimum(t / 0.02, (seconds - t) / 0.05))
    return envelope * sum(np.sin(2 * np.pi * f * k * t) / k
                          for k in range(1, 5) if f * k < SR / 2)


def cadence(tonic, minor):
    """I-IV-V-I triads (harmonic minor in minor keys) under a rising scale,
    8 seconds."""
    root = 48 + tonic
    third = 3 if minor else 4
    scale = [0, 2, 3, 5, 7, 8, 11, 12] if minor else [0, 2, 4, 5, 7, 9, 11, 12]
    chords = [(0, third, 7), (5, 5 + third, 12), (7, 11, 14), (0, third, 7)]
    y = np.zeros(SR * 8)
    for i, chord in enumerate(chords):
        y[i * 2 * SR:(i + 1) * 2 * SR] += 0.2 * sum(
            harmonic_tone(root + n, 2.0) for n in chord)
    for i, n in enumerate(scale):
        y[i * SR:(i + 1) * SR] += 0.25 * harmonic_tone(root + 12 + n, 1.0)
    return (0.5 * y / np.max(np.abs(y))).astype(np.float32)


@pytest.fixture(scope='module')
def detected():
    out = {}
    for tonic in range(12):
        for minor in (False, True):
            name = TONICS[tonic] + (' minor' if minor else ' major')
            out[name] = _kivolt.analyze_signal(
                cadence(tonic, minor), features=['key', 'key_candidates'])
    return out


def test_cadences_name_their_key(detected):
    right = [name for name, r in detected.items() if r['key'] == name]
    assert len(right) >= 22, sorted(set(detected) - set(right))
    for name, r in detected.items():
        assert name in [c[0] for c in r['key_candidates']], name


def test_key_fields_and_candidates_are_consistent(detected):
    r = detected['F# minor']
    assert r['key_camelot'] == '11A'
    assert 0.0 <= r['key_confidence'] <= 1.0
    for key, camelot, score in r['key_candidates']:
        assert camelot != '?' and 0.0 <= score <= 1.0
    scores = [c[2] for c in r['key_candidates']]
    assert scores == sorted(scores, reverse=True)


def test_valence_alone_brings_the_key_text():
    r = _kivolt.analyze_signal(cadence(7, False), features=['valence'])
    assert r['key'] == 'G major' and r['key_camelot'] == '9B'
    assert 'key_candidates' not in r and 'mood_happy' not in r
    # 0.25 brightness + mode bonus + 0.3 tempo: never above 0.865.
    assert 0.315 <= r['valence'] <= 0.865
