"""Reading cached analysis dicts back, through the decode-free checks that
take them: bad dicts fail with the cached-field messages, and good dicts of
every mode read back with their evidence intact."""
import copy

import numpy as np
import pytest

import _kivolt

SR = 22050


@pytest.fixture(scope='module')
def records():
    t = np.arange(SR * 6) / SR
    y = (0.2 * np.sin(2 * np.pi * 330 * t)).astype(np.float32)
    y += _kivolt.clicks(times=np.arange(0.1, 6, 0.5), length=len(y),
                        click_duration=0.02)
    return {mode: _kivolt.analyze_signal(
                y, mode=mode, features=None if mode != 'compact' else
                ['fingerprint', 'loudness', 'silence'])
            for mode in ('compact', 'playlist', 'full')}


def blocker(d, feature='energy'):
    return _kivolt.augment_blocker(d, feature)


@pytest.mark.parametrize('mode', ['compact', 'playlist', 'full'])
def test_records_of_every_mode_read_back(records, mode):
    d = records[mode]
    assert blocker(d, 'zcr') == 'needs audio (audio-class feature)'
    assert blocker(d, 'bpm') == 'needs audio (frame_curves-class feature)'
    assert blocker(d, 'no_such_feature') == 'unknown feature'
    assert _kivolt.can_augment(d, 'no_such_feature') is False
    if mode == 'compact':
        assert blocker(d) == 'missing evidence: spectral_bandwidth_mean'
    else:
        assert blocker(d) is None and _kivolt.can_augment(d, 'ENERGY')


def test_minimal_dict_reads_with_defaults():
    minimal = {'provenance': {'schema_version': 6}}
    assert blocker(minimal) == 'missing evidence: spectral_bandwidth_mean'
    assert blocker({'provenance': {'schema_version': 5}}) == (
        'schema version mismatch (record 5, current 6)')
    assert blocker({'provenance': {'schema_version': 6, 'mode': 'PLAYLIST'}},
                   'energy') == 'missing evidence: spectral_bandwidth_mean'
    with_evidence = dict(minimal, spectral_bandwidth_mean=1)
    assert blocker(with_evidence) is None


def test_embedding_blockers():
    d = {'provenance': {'schema_version': 6}, 'embedding_version': 1}
    assert blocker(d, 'embedding') == ('embedding version mismatch '
                                       '(record 1, current 2)')
    d = {'provenance': {'schema_version': 6}, 'key': 'C major',
         'mfcc_mean': []}
    assert blocker(d, 'embedding') == (
        'missing evidence: mfcc_mean, chroma_mean, spectral_contrast_mean, '
        'spectral_bandwidth_mean, spectral_rolloff_mean, '
        'spectral_flatness_mean, danceability, dissonance, chord_change_rate, '
        'energy, valence')


def field_error(name, expected):
    return f"cached analysis field '{name}' is invalid: expected {expected}"


def with_fields(base, **fields):
    d = copy.deepcopy(base)
    provenance = fields.pop('provenance', None)
    if provenance is not None:
        d['provenance'].update(provenance)
    d.update(fields)
    return d


BAD = [
    ({}, "cached analysis is missing required field 'provenance'"),
    ({'provenance': 6}, field_error('provenance', 'a dict')),
    ({'provenance': {}},
     "cached analysis is missing required field 'provenance.schema_version'"),
    ({'provenance': {'schema_version': None}},
     "cached analysis is missing required field 'provenance.schema_version'"),
    ({'provenance': {'schema_version': 6.0}},
     field_error('provenance.schema_version', 'an int')),
    ({'provenance': {'schema_version': 6, 'mode': 'fast'}},
     field_error('provenance.mode', "one of 'compact', 'playlist', 'full'")),
    ({'provenance': {'schema_version': 6, 'requested_features': 'bpm'}},
     field_error('provenance.requested_features', 'a list of strings')),
    ({'provenance': {'schema_version': 6, 'bpm_min': 'x'}},
     field_error('provenance.bpm_min', 'a float')),
    ({'provenance': {'schema_version': 6}, 'beats': [1.0, 2.0]},
     field_error('beats', 'a list of ints')),
    ({'provenance': {'schema_version': 6}, 'bpm': '120'},
     field_error('bpm', 'a float')),
    ({'provenance': {'schema_version': 6}, 'bpm_candidates': [(1.0,)]},
     field_error('bpm_candidates', 'a list of (bpm, score) pairs')),
    ({'provenance': {'schema_version': 6}, 'key_candidates': [('C', 1.0)]},
     field_error('key_candidates', 'a list of (key, camelot, score) triples')),
    ({'provenance': {'schema_version': 6}, 'chord_events': [{'label': 'C'}]},
     field_error('chord_events', 'a list of {label, start_sec, end_sec} '
                 'dicts')),
    ({'provenance': {'schema_version': 6}, 'segments': [1]},
     field_error('segments', 'a list of {start_sec, end_sec, energy} dicts')),
    ({'provenance': {'schema_version': 6}, 'energy_level': 300},
     field_error('energy_level', 'an int')),
    ({'provenance': {'schema_version': 6}, 'aggression_score': 'high'},
     field_error('aggression_score', 'a float or None')),
    ({'provenance': {'schema_version': 6}, 'tags': []},
     field_error('tags', 'a dict')),
    ({'provenance': {'schema_version': 6}, 'tags': {'year': '1999'}},
     field_error('tags.year', 'an int')),
    ({'provenance': {'schema_version': 6}, 'fingerprint': 12},
     field_error('fingerprint', 'a base64 string')),
    ({'provenance': {'schema_version': 6}, 'fingerprint': '***'},
     field_error('fingerprint', 'a valid base64-encoded fingerprint string')),
]


@pytest.mark.parametrize('d,message', BAD)
def test_bad_dicts(d, message):
    for function in (_kivolt.can_augment, _kivolt.augment_blocker,
                     _kivolt.augment_analysis):
        with pytest.raises(ValueError) as info:
            function(d, ['energy'] if function is _kivolt.augment_analysis
                     else 'energy')
        assert str(info.value) == message
        assert info.value.__cause__ is None


def test_fingerprint_version(records):
    d = records['compact']
    assert 'fingerprint' in d
    expected = blocker(d)
    assert blocker(with_fields(d, fingerprint_version=None)) == expected
    without = {k: v for k, v in d.items() if k != 'fingerprint_version'}
    assert blocker(without) == expected
    with pytest.raises(ValueError) as info:
        blocker(with_fields(d, fingerprint_version=2))
    assert str(info.value) == (
        'cached analysis carries fingerprint_version 2, but this build reads '
        'fingerprint format 1; drop the fingerprint field or re-analyze')


def test_cached_must_be_a_dict():
    class Record(dict):
        pass

    assert blocker(Record(provenance={'schema_version': 6}), 'zcr')
    with pytest.raises(TypeError) as info:
        _kivolt.can_augment([], 'energy')
    assert str(info.value) == ("argument 'cached': 'list' object is not an "
                               "instance of 'dict'")
