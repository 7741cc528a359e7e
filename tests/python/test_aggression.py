"""The aggression rank through its entry points and the analysis: pieces the
shipped models were not trained on, rates, batches, the legacy score and
their errors."""
import math
import pathlib
import sys

import numpy as np
import pytest

import _kivolt

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]
                       / 'scripts' / 'train_aggression'))
import corpus  # noqa: E402
import evaluate  # noqa: E402

SR = 22050
RECORD_KEYS = ['aggression_score', 'aggression_confidence',
               'aggression_forcefulness', 'aggression_harshness',
               'aggression_tension', 'aggression_rhythm',
               'aggression_model_id']
# Seeds far from the training corpus (0 ...) and the training report's
# held-out pieces.
UNSEEN = 500_000


def test_unseen_pieces_are_ordered_by_their_level():
    levels = corpus.levels(16, UNSEEN)
    scores = evaluate.scores(levels, UNSEEN)
    assert evaluate.pairwise_accuracy(levels, scores) >= 0.85


def test_a_piece_at_rising_levels_never_scores_lower():
    steps = np.linspace(0, 1, 6)
    scores = evaluate.scores(steps, UNSEEN + 100)
    # One seed per level would change the piece; keep it with one seed.
    scores = np.array([evaluate.scores([a], UNSEEN + 100)[0] for a in steps])
    assert np.all(np.diff(scores) >= 0)
    assert scores[-1] - scores[0] > 0.5


@pytest.fixture(scope='module')
def piece():
    return corpus.piece(0.8, UNSEEN + 7, seconds=8.0)


def test_record_keys_and_model_id(piece):
    r = _kivolt.analyze_aggression_signal(piece)
    assert list(r) == RECORD_KEYS
    assert r['aggression_model_id'] == _kivolt.AGGRESSION_MODEL_ID
    assert all(0 <= r[k] <= 1 for k in RECORD_KEYS[:-1])


def test_other_rates_are_resampled_to_22050(piece):
    y44 = _kivolt.resample(piece, orig_sr=SR, target_sr=44100)
    at_44100 = _kivolt.analyze_aggression_signal(y44, sr=44100)
    back = _kivolt.resample(y44, orig_sr=44100, target_sr=SR)
    assert at_44100 == _kivolt.analyze_aggression_signal(back)


def test_the_analysis_rates_aggression_like_the_entry_point(piece, tmp_path):
    direct = _kivolt.analyze_aggression_signal(piece)
    inline = _kivolt.analyze_signal(piece, features=['aggression'])
    for key in RECORD_KEYS[:-1]:
        assert inline[key] == direct[key], key
    assert inline['provenance']['aggression_model_id'] == direct['aggression_model_id']
    # Another rate takes the canonical path: the same aggression fields as
    # the entry point on the 22050 Hz signal.
    y44 = _kivolt.resample(piece, orig_sr=SR, target_sr=44100)
    canonical = _kivolt.analyze_signal(y44, sr=44100, features=['aggression'])
    expected = _kivolt.analyze_aggression_signal(y44, sr=44100)
    for key in RECORD_KEYS[:-1]:
        assert canonical[key] == expected[key], key
    assert canonical['provenance']['requested_features'] == ['aggression']
    assert canonical['provenance']['sample_rate'] == 44100
    # Danceability and energy were computed for the evidence, not asked for.
    assert 'danceability' not in canonical and 'energy' not in inline


def test_near_silence_has_no_score():
    r = _kivolt.analyze_aggression_signal(np.full(SR * 3, 1e-9, np.float32))
    assert r['aggression_score'] is None
    assert all(isinstance(r[k], float) for k in RECORD_KEYS[1:-1])


def test_files_and_batches_keep_order_and_isolate_errors(piece, tmp_path):
    import wave
    path = tmp_path / 'piece.wav'
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        y44 = _kivolt.resample(piece, orig_sr=SR, target_sr=44100)
        w.writeframes((np.clip(y44, -1, 1) * 32767).astype('<i2').tobytes())
    one = _kivolt.analyze_aggression_file(str(path))
    assert one == _kivolt.analyze_aggression_file(str(path), sr=44100)
    missing = str(tmp_path / 'missing.wav')
    entries = _kivolt.analyze_aggression_batch([str(path), missing, str(path)])
    assert [e['path'] for e in entries] == [str(path), missing, str(path)]
    assert entries[0] == {'path': str(path), **one} == entries[2]
    assert list(entries[1]) == ['path', 'error', 'error_kind']
    assert entries[1]['error_kind'] == 'io'
    assert _kivolt.analyze_aggression_batch([]) == []
    with pytest.raises(OverflowError):
        _kivolt.analyze_aggression_file(str(path), sr=-1)
    record = _kivolt.analyze_file(str(path), features=['aggression'])
    assert set(RECORD_KEYS[:-1]) <= set(record)


@pytest.mark.parametrize('call, error, message', [
    (lambda: _kivolt.analyze_aggression_signal(np.ones(100, np.float32), sr=0),
     ValueError, 'Invalid parameter `sr`: sample rate must be greater than zero'),
    (lambda: _kivolt.analyze_aggression_signal(np.zeros(0, np.float32)),
     ValueError, 'Audio validation failed: signal must contain at least one sample'),
    (lambda: _kivolt.analyze_aggression_signal(np.array([0, np.nan], np.float32)),
     ValueError, 'Audio validation failed: signal sample at index 1 is not finite'),
    (lambda: _kivolt.aggression_score([0.5] * 48, embedding_version=1),
     ValueError, 'Invalid parameter `embedding_version`: expected version 2, got 1'),
    (lambda: _kivolt.aggression_score([0.5] * 47),
     ValueError, 'Shape mismatch: expected 48 embedding values, got 47 embedding values'),
    (lambda: _kivolt.aggression_score([0.5] * 47 + [math.nan]),
     ValueError, 'Invalid parameter `embedding`: all values must be finite'),
    (lambda: _kivolt.aggression_score([0.5] * 48, embedding_version=-1),
     OverflowError, ''),
])
def test_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value).startswith(message)


def test_legacy_score_of_embeddings(piece):
    calm = _kivolt.analyze_signal(corpus.piece(0.0, UNSEEN + 8, seconds=8.0),
                                  features=['embedding'])['embedding']
    loud = _kivolt.analyze_signal(piece, features=['embedding'])['embedding']
    scores = [_kivolt.aggression_score(e) for e in (calm, loud)]
    assert all(0 <= s <= 1 for s in scores)
    assert scores[1] > scores[0]
    assert _kivolt.aggression_score(loud, embedding_version=2) == scores[1]
    assert _kivolt.aggression_score(loud, embedding_version=None) == scores[1]
