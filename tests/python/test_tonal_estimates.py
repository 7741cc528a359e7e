"""kivolt.estimate_key and kivolt.estimate_chords on pieces with known key
and chords (tonal_pieces.py), beside the record's own key and chords."""
import inspect

import numpy as np
import pytest

import _kivolt
import kivolt
from tonal_pieces import (MINOR_PROGRESSIONS, SR, chord_accuracy, key_label,
                          mirex_key_score, pieces, render)

CHORD_LABELS = {name + quality for name in
                ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#',
                 'B'] for quality in ('', 'm')} | {'N'}


@pytest.fixture(scope='module')
def estimated():
    """(name, true key, closed, estimated key, chord accuracy) per piece."""
    rows = []
    for name, key, closed, args in pieces():
        y, chords, _ = render(*args)
        label, _ = kivolt.estimate_key(y, sr=SR)
        rows.append((name, key, closed, label,
                     chord_accuracy(kivolt.estimate_chords(y, sr=SR), chords)))
    return rows


def test_keys_score_well_on_the_mirex_scale(estimated):
    scores = [mirex_key_score(label, key) for _, key, _, label, _ in estimated]
    assert len(scores) == 96
    assert np.mean(scores) >= 0.80


def test_chords_are_right_most_of_the_time(estimated):
    assert np.mean([accuracy for *_, accuracy in estimated]) >= 0.88


def test_pieces_that_open_and_close_on_the_tonic_get_their_key(estimated):
    wrong = [(name, label) for name, key, closed, label, _ in estimated
             if closed and label != key]
    assert wrong == []


def test_the_estimates_beat_the_record_on_minor_loops():
    # i-iv-bVII-bIII holds the notes of the relative major; the record's
    # profile on the mean chroma takes it for that key.
    y, chords, _ = render(9, True, MINOR_PROGRESSIONS['i-iv-bVII-bIII'],
                          True, False, 5)
    assert kivolt.estimate_key(y, sr=SR)[0] == 'A minor'
    record = _kivolt.analyze_signal(y, sr=SR, mode='playlist')
    assert record['key'] != 'A minor'
    events = [(e['start_sec'], e['end_sec'], e['label'])
              for e in record['chord_events']]
    assert (chord_accuracy(kivolt.estimate_chords(y, sr=SR), chords)
            > chord_accuracy(events, chords) + 0.1)


@pytest.mark.parametrize('a4', [428.8, 451.5])
def test_recordings_tuned_off_440_hz_keep_their_notes(a4):
    # 0.45 semitones flat and sharp: without the tuning, many
    # notes would be read on the semitone next to theirs.
    y, chords, _ = render(2, False, [(0, False), (5, False), (7, False),
                                     (0, False)], False, False, 3, a4=a4)
    assert kivolt.estimate_key(y, sr=SR)[0] == key_label(2, False)
    assert chord_accuracy(kivolt.estimate_chords(y, sr=SR), chords) >= 0.9


def test_given_beats_segment_the_chords():
    y, chords, beat = render(4, True, MINOR_PROGRESSIONS['i-iv-V-i'], False,
                             True, 8)
    frames = [round(k * beat * SR / 512)
              for k in range(int(len(y) / SR / beat))]
    estimate = kivolt.estimate_chords(y, sr=SR, beats=frames)
    assert chord_accuracy(estimate, chords) >= 0.9
    # Every change lies on one of the beats given.
    beat_times = np.array(frames) * 512 / SR
    for start, _, _ in estimate[1:]:
        assert np.min(np.abs(beat_times - start)) < 0.05


@pytest.mark.parametrize('sr', [22050, 44100, 16000])
def test_chords_cover_the_signal_contiguously(sr):
    y, _, _ = render(7, False, [(0, False), (9, True)], True, False, 11)
    if sr != SR:
        y = _kivolt.resample(y, orig_sr=SR, target_sr=sr)
    chords = kivolt.estimate_chords(y, sr=sr)
    assert chords[0][0] == 0.0
    assert chords[-1][1] == pytest.approx(len(y) / sr)
    for (_, end, label), (start, _, following) in zip(chords, chords[1:]):
        assert end == start and label != following
    assert {label for *_, label in chords} <= CHORD_LABELS
    assert [label for *_, label in chords[:4]] == ['G', 'Em', 'G', 'Em']
    key, confidence = kivolt.estimate_key(y, sr=sr)
    assert key == 'G major' and 0.0 <= confidence <= 1.0


@pytest.mark.parametrize('sr', [22050, 1000])
def test_silence_and_the_lowest_rate_are_no_chord_in_c_major(sr):
    y = np.zeros(3 * sr, np.float32)
    assert kivolt.estimate_chords(y, sr=sr) == [(0.0, 3.0, 'N')]
    assert kivolt.estimate_key(y, sr=sr) == ('C major', 0.0)


def test_a_moment_of_a_chord_establishes_no_key():
    y, _, _ = render(9, True, MINOR_PROGRESSIONS['i-iv-V-i'], False, False, 2)
    _, whole = kivolt.estimate_key(y)
    _, moment = kivolt.estimate_key(y[:SR])
    assert whole > 0.5
    assert moment < 0.2 * whole


BAD_SIGNALS = [
    (np.zeros(0, np.float32), {}),
    (np.array([0.0, np.nan, 0.0], np.float32), {}),
    (np.array([0.0, 0.0, np.inf], np.float32), {}),
    (np.zeros(100, np.float32), {'sr': 0}),
    (np.zeros(100, np.float32), {'sr': 100}),
    (np.zeros(100, np.float64), {}),
    (np.zeros((2, 100), np.float32), {}),
]


@pytest.mark.parametrize('function', [kivolt.estimate_key,
                                      kivolt.estimate_chords])
@pytest.mark.parametrize('y, options', BAD_SIGNALS)
def test_bad_signals_raise_as_the_analysis_does(function, y, options):
    with pytest.raises((ValueError, TypeError)) as expected:
        _kivolt.analyze_signal(y, **options)
    with pytest.raises(expected.type) as raised:
        function(y, **options)
    assert str(raised.value) == str(expected.value)


def test_beats_must_be_frame_numbers():
    with pytest.raises(TypeError, match="argument 'beats'"):
        kivolt.estimate_chords(np.zeros(100, np.float32), beats=[1, 'a'])


def test_the_estimates_live_beside_the_native_function_table():
    assert str(inspect.signature(kivolt.estimate_key)) == '(y, *, sr=22050)'
    assert (str(inspect.signature(kivolt.estimate_chords))
            == '(y, *, sr=22050, beats=None)')
    assert {'estimate_key', 'estimate_chords'} <= set(kivolt.__all__)
    assert not hasattr(_kivolt, 'estimate_key')
    assert not hasattr(_kivolt, 'estimate_chords')
