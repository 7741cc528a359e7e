"""Pitch-class profiles, dissonance and chords: synthesised harmony through
the toolkit functions and through the analysis."""
import math

import numpy as np
import pytest

import _kivolt

SR = 22050
NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def harmonic_tones(freqs, seconds, partials=6, decay=0.0):
    """Fundamentals with partials falling by 0.6 per harmonic."""
    t = np.arange(int(SR * seconds)) / SR
    y = sum(0.6 ** (h - 1) * np.sin(2 * np.pi * f * h * t)
            for f in freqs for h in range(1, partials + 1))
    return y * np.exp(-decay * t)


def triad(root, minor):
    f0 = 130.81 * 2 ** (root / 12)
    return [f0 * 2 ** (n / 12) for n in (0, 3 if minor else 4, 7)]


def power_spectrogram(y):
    s = np.abs(_kivolt.stft(np.asarray(y, np.float32), n_fft=4096,
                            hop_length=1024)) ** 2
    return s.astype(np.float32), _kivolt.fft_frequencies(sr=SR, n_fft=4096)


def profile_of(freqs):
    return _kivolt.hpcp(*power_spectrogram(harmonic_tones(freqs, 2.0)))


@pytest.mark.parametrize('root', range(12))
@pytest.mark.parametrize('minor', [False, True])
def test_triads_are_named_by_root_and_quality(root, minor):
    profile = profile_of(triad(root, minor))
    whole = _kivolt.chords_from_frames(profile, segment_frames=profile.shape[1])
    assert whole == [NAMES[root] + ('m' if minor else '')]


def test_profile_peaks_at_the_notes_played():
    a = profile_of([440.0]).mean(axis=1)
    assert int(np.argmax(a)) == 9
    c_major = profile_of(triad(0, False)).mean(axis=1)
    assert set(np.argsort(c_major)[-3:]) == {0, 4, 7}
    np.testing.assert_allclose(profile_of([440.0]).sum(axis=0), 1.0, rtol=1e-5)


@pytest.mark.parametrize('n_harmonics', [4, 2 ** 63])
def test_single_peak_profile_matches_its_harmonic_sum(n_harmonics):
    # A symmetric peak sits exactly on its bin: 440 Hz with magnitude 1.
    freqs = np.arange(100, dtype=np.float32) * 10.0
    power = np.zeros((100, 1), np.float32)
    power[43:46, 0] = [0.25, 1.0, 0.25]
    expected = np.zeros(12)
    # Harmonics read down to a 20 Hz fundamental: 440 / 22.
    for h in range(1, min(n_harmonics, 22) + 1):
        pc = (12 * math.log2(440.0 / h / 261.6256)) % 12
        r = math.floor(pc + 0.5)
        if abs(pc - r) < 0.5:
            expected[r % 12] += math.cos(math.pi * abs(pc - r)) / h
    expected /= expected.sum()
    profile = _kivolt.hpcp(power, freqs, n_harmonics=n_harmonics)
    np.testing.assert_allclose(profile[:, 0], expected, rtol=1e-5, atol=1e-6)


def test_pure_tone_roughness_falls_with_the_interval():
    def pair(semitones):
        return _kivolt.dissonance_from_peaks(
            [440.0, 440.0 * 2 ** (semitones / 12)], [1.0, 1.0])
    minor_second, major_second, minor_third, fifth = map(pair, (1, 2, 3, 7))
    assert minor_second > major_second > minor_third > fifth > pair(0) == 0.0


def test_harmonic_fifths_and_octaves_are_smoother_than_tritones():
    def interval(ratio):
        freqs = [f * h for f in (220.0, 220.0 * ratio) for h in range(1, 7)]
        return _kivolt.dissonance_from_peaks(freqs, [0.8 ** (i % 6)
                                                     for i in range(12)])
    smooth = max(interval(1.5), interval(2.0))
    assert smooth < interval(2 ** 0.5) and smooth < interval(2 ** (1 / 12))


def test_spectrogram_dissonance_is_the_mean_of_its_frames_peaks():
    freqs = np.arange(200, dtype=np.float32) * 10.0
    power = np.zeros((200, 3), np.float32)
    # Frame 0: three symmetric peaks; frame 1: one peak; frame 2: silence.
    for bin_, mag in ((44, 1.0), (47, 0.5), (66, 0.8)):
        power[bin_ - 1:bin_ + 2, 0] = np.square([mag / 2, mag, mag / 2])
    power[43:46, 1] = [0.25, 1.0, 0.25]
    frame0 = _kivolt.dissonance_from_peaks([440.0, 660.0, 470.0],
                                           [1.0, 0.8, 0.5])
    assert frame0 > 0
    assert _kivolt.dissonance(power, freqs) == pytest.approx(frame0 / 3,
                                                             rel=1e-6)


def progression(repeats=4):
    """I-vi-IV-V at 120 BPM, each chord struck on four beats."""
    beat = harmonic_tones
    bars = []
    for _ in range(repeats):
        for root, minor in ((0, False), (9, True), (5, False), (7, False)):
            strike = beat(triad(root, minor), 0.5, decay=3.0)
            bars.append(np.tile(strike, 4))
    y = np.concatenate(bars)
    return (0.5 * y / np.max(np.abs(y))).astype(np.float32)


def test_progression_through_the_analysis():
    r = _kivolt.analyze_signal(progression(), features=['chords'])
    changes = [e['label'] for e in r['chord_events']]
    assert changes == ['C', 'Am', 'F', 'G'] * 4
    assert r['chord_sequence'][:8] == ['C'] * 4 + ['Am'] * 4
    # One change per bar after the first.
    assert r['chord_change_rate'] == pytest.approx(15 / r['duration_sec'],
                                                   rel=0.1)
    summary = _kivolt.chord_descriptors(r['chord_sequence'], r['duration_sec'])
    assert summary == {'predominant_chord': r['predominant_chord'],
                       'chord_change_rate': r['chord_change_rate'],
                       'n_unique': 4}
    assert r['chord_events'][-1]['end_sec'] == pytest.approx(r['duration_sec'])
    assert 'dissonance' not in r


def test_mood_reads_the_dissonance_only_when_it_was_stored():
    y = progression(repeats=1)
    plain = _kivolt.analyze_signal(y, features=['mood'])
    rough = _kivolt.analyze_signal(y, features=['mood', 'dissonance'])
    assert 0 < rough['dissonance'] < 1
    assert rough['mood_aggressive'] - plain['mood_aggressive'] == pytest.approx(
        0.2 * rough['dissonance'], abs=1e-6)
    assert 'chord_sequence' not in rough


def test_descriptors_of_the_documented_example():
    d = _kivolt.chord_descriptors(['G', 'C', 'C', 'G'], 2.0)
    assert list(d) == ['predominant_chord', 'chord_change_rate', 'n_unique']
    assert d == {'predominant_chord': 'C', 'chord_change_rate': 1.0,
                 'n_unique': 2}
    assert _kivolt.chord_descriptors([], 2.0) == {
        'predominant_chord': 'N', 'chord_change_rate': 0.0, 'n_unique': 0}


def test_beats_beyond_the_frames_give_empty_segments():
    profile = np.zeros((12, 30), np.float32)
    profile[[7, 11, 2], :] = 1.0
    assert _kivolt.chords_from_beats(profile, [10, 40, 50]) == ['G', 'G', 'N']
    assert _kivolt.chords_from_beats(profile, []) == []
    assert _kivolt.chords_from_frames(profile, segment_frames=0) == ['G'] * 30


POWER = np.ones((5, 4), np.float32)
FREQS = np.arange(5, dtype=np.float32) * 100


@pytest.mark.parametrize('call, message', [
    (lambda: _kivolt.hpcp(POWER, FREQS[:4]),
     'Shape mismatch: expected 5, got 4'),
    (lambda: _kivolt.dissonance(POWER, np.arange(6, dtype=np.float32)),
     'Shape mismatch: expected 5, got 6'),
    (lambda: _kivolt.dissonance_from_peaks([1.0, 2.0], [1.0]),
     'Shape mismatch: expected 2, got 1'),
    (lambda: _kivolt.chords_from_frames(np.ones((11, 3), np.float32)),
     'Shape mismatch: expected 12 rows, got 11 rows'),
])
def test_mismatched_shapes_are_value_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call()


@pytest.mark.parametrize('power', [
    np.zeros((5, 0), np.float32),
    np.full((5, 3), -1.0, np.float32),
    np.full((5, 3), np.nan, np.float32),
    np.array([[0, 1, np.inf]] * 5, np.float32),
])
def test_empty_negative_and_nan_spectra_give_no_peaks(power):
    profile = _kivolt.hpcp(power, FREQS)
    assert profile.shape == (12, power.shape[1])
    assert not np.any(profile)
    assert _kivolt.dissonance(power, FREQS) == 0.0


def test_undefined_peak_weights_give_no_dissonance():
    assert _kivolt.dissonance_from_peaks([440.0, 466.0], [math.nan, 1.0]) == 0.0
    assert _kivolt.dissonance_from_peaks([440.0, 466.0],
                                         [math.inf, math.inf]) == 0.0
    assert _kivolt.dissonance_from_peaks([440.0], [1.0]) == 0.0
