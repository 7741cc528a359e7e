"""Complete analysis records of a few synthesised signals, pinned value for
value (floats bit for bit) in tests/data/pinned_records.json. Any change to
the engine that moves a single field fails here; a deliberate change
regenerates the file with `python tests/python/test_pinned_records.py`."""
import json
import pathlib
import sys

import numpy as np
import pytest

import _kivolt

FIXTURE = pathlib.Path(__file__).parent.parent / 'data' / 'pinned_records.json'
OPT_IN = ['loudness', 'fingerprint', 'silence', 'vocalness',
          'instrumentalness', 'energy', 'acousticness', 'bpm']


def signals():
    """Deterministic test signals built only from the library's synthesis."""
    sr = 22050
    n = sr * 7
    clicks = _kivolt.clicks(times=np.arange(0.25, 7, 0.5, dtype=np.float32),
                            sr=sr, length=n, click_duration=0.03)
    tone = _kivolt.tone(220.0, sr=sr, length=n)
    chord = (0.3 * tone + 0.2 * _kivolt.tone(277.18, sr=sr, length=n)
             + 0.2 * _kivolt.tone(329.63, sr=sr, length=n)).astype(np.float32)
    sweep = _kivolt.chirp(fmin=110.0, fmax=3520.0, sr=44100, length=44100 * 5)
    silent_head = np.concatenate([np.zeros(sr, np.float32),
                                  0.5 * chord[:sr * 4]]).astype(np.float32)
    return {
        'clicks_chord_22050': ((chord + clicks).astype(np.float32), sr),
        'sweep_44100': ((0.5 * sweep).astype(np.float32), 44100),
        'silent_head_22050': (silent_head, sr),
    }


CASES = [('compact', None), ('playlist', None), ('full', None),
         ('compact', OPT_IN), ('full', OPT_IN + ['bandwidth', 'mfcc', 'structure']),
         ('playlist', ['embedding', 'mood', 'beatgrid', 'key_candidates', 'aggression',
                       'time_signature', 'tempo_curve'])]


def case_name(mode, features):
    return mode + ('+' + ','.join(features) if features else '')


def records():
    out = {}
    for name, (y, sr) in signals().items():
        for mode, features in CASES:
            record = _kivolt.analyze_signal(y, sr=sr, mode=mode,
                                            features=features)
            out[name + '/' + case_name(mode, features)] = record
    # JSON has no tuples: compare in the form the file stores.
    return json.loads(json.dumps(out))


@pytest.fixture(scope='module')
def pinned():
    return json.loads(FIXTURE.read_text())


@pytest.fixture(scope='module')
def computed():
    return records()


def test_every_pinned_record_is_reproduced(pinned, computed):
    assert sorted(computed) == sorted(pinned)
    for key in pinned:
        assert list(computed[key]) == list(pinned[key]), key
        assert computed[key] == pinned[key], key


if __name__ == '__main__':
    FIXTURE.write_text(json.dumps(records(), indent=1) + '\n')
    sys.exit(0)
