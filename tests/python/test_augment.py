"""Augmenting cached analysis dicts: decode-free recomputation against fresh
analyses, the re-analysis fallback, provenance and the error texts."""
import copy
import math
import wave

import numpy as np
import pytest

import _kivolt

SR = 22050
CATALOGUE = [d['name'] for d in _kivolt.feature_dependencies()]
# The fields each decode-free feature writes.
WRITES = {
    'onset_density': ['onset_density'],
    'energy': ['energy'],
    'danceability': ['danceability'],
    'key': ['key', 'key_confidence', 'key_camelot'],
    'valence': ['valence'],
    'acousticness': ['acousticness'],
    'tempo_curve': ['tempo_curve', 'tempo_variability'],
    'embedding': ['embedding', 'embedding_version'],
    'key_candidates': ['key_candidates'],
    'vocalness': ['vocalness', 'instrumentalness'],
    'instrumentalness': ['vocalness', 'instrumentalness'],
    'mood': ['mood_happy', 'mood_aggressive', 'mood_relaxed', 'mood_sad'],
}


@pytest.fixture(scope='module')
def song(tmp_path_factory):
    t = np.arange(SR * 12) / SR
    y = 0.1 * sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.2, 329.6))
    y = y + _kivolt.clicks(times=np.arange(0.25, 12, 0.5), length=len(t),
                           click_duration=0.03)
    path = tmp_path_factory.mktemp('augment') / 'song.wav'
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes((np.clip(y, -1, 1) * 32767).astype('<i2').tobytes())
    return str(path)


@pytest.fixture(scope='module')
def fresh(song):
    """Everything the catalogue offers, from one analysis of the file."""
    return _kivolt.analyze_file(song, mode='full', features=CATALOGUE)


def without(record, fields):
    cached = copy.deepcopy(record)
    for field in fields:
        cached.pop(field, None)
    return cached


def close(a, b):
    if isinstance(a, float):
        return math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-12)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize('name', CATALOGUE)
def test_decode_free_features_equal_a_fresh_analysis(fresh, name):
    cached = without(fresh, WRITES.get(name, []))
    if not _kivolt.can_augment(cached, name):
        assert name not in WRITES, _kivolt.augment_blocker(cached, name)
        return
    augmented = _kivolt.augment_analysis(cached, [name])
    for field in WRITES[name]:
        assert close(augmented[field], fresh[field]), field


def test_the_cached_dict_is_never_modified(fresh):
    cached = without(fresh, ['energy', 'mood_happy'])
    before = copy.deepcopy(cached)
    _kivolt.augment_analysis(cached, ['energy', 'mood'])
    assert cached == before


def test_audio_features_need_the_path_and_then_use_the_file(fresh, song):
    compact = _kivolt.analyze_file(song)
    with pytest.raises(ValueError) as info:
        _kivolt.augment_analysis(compact, ['bpm', 'key', 'mood'])
    assert str(info.value) == (
        'Invalid parameter `audio`: cannot recompute decode-free (bpm: '
        'FrameCurves-class feature needs the decoded audio; key: missing '
        'evidence field(s) chroma_mean; mood: missing evidence field(s) '
        'chroma_mean, spectral_bandwidth_mean, dissonance); pass the audio '
        'path to enable the re-analysis fallback')
    augmented = _kivolt.augment_analysis(compact, ['loudness', 'key', 'mood'],
                                         audio_path=song)
    for field in ('true_peak_db', 'loudness_range_lu', 'key', 'mood_sad'):
        assert close(augmented[field], fresh[field]), field
    # Outside the groups the stored record stands.
    assert augmented['provenance']['mode'] == 'compact'
    assert augmented['provenance']['requested_features'] == [
        'key', 'loudness', 'mood']
    assert 'chroma_mean' not in augmented


def test_requested_features_of_a_record_without_a_list(song):
    playlist = _kivolt.analyze_file(song, mode='playlist')
    assert 'requested_features' not in playlist['provenance']
    augmented = _kivolt.augment_analysis(playlist, ['mood', 'MOOD', 'mood'])
    listed = augmented['provenance']['requested_features']
    assert listed == sorted(listed) and listed.count('mood') == 1
    assert set(listed) - {'mood'} == {
        d['name'] for d in _kivolt.feature_dependencies()
        if not d['opt_in_only'] and not d['full_only']}


def test_recomputed_values_feed_later_features(fresh):
    cached = copy.deepcopy(fresh)
    cached['onset_frames'] = cached['onset_frames'][::2]
    augmented = _kivolt.augment_analysis(cached, ['energy', 'onset_density'])
    density = len(cached['onset_frames']) / cached['duration_sec']
    assert augmented['onset_density'] == pytest.approx(density, rel=1e-6)
    alone = _kivolt.augment_analysis(
        dict(cached, onset_density=augmented['onset_density']), ['energy'])
    assert augmented['energy'] == alone['energy'] != fresh['energy']


def test_heuristic_vocalness_drops_a_model_id(fresh):
    cached = copy.deepcopy(fresh)
    cached['provenance']['vocalness_model_id'] = 'old-model'
    augmented = _kivolt.augment_analysis(cached, ['instrumentalness'])
    assert 'vocalness_model_id' not in augmented['provenance']
    assert augmented['vocalness'] == fresh['vocalness']


def test_no_features_reads_the_record_back(fresh):
    assert _kivolt.augment_analysis(fresh) == fresh


@pytest.mark.parametrize('change, features, message', [
    (lambda d: d['provenance'].update(schema_version=5), ['energy'],
     'Invalid parameter `cached`: record schema_version 5 does not match this '
     "build's ANALYSIS_SCHEMA_VERSION 6; augmenting would mix field eras "
     '\u2014 re-analyze the audio instead'),
    (lambda d: d.update(embedding_version=1), ['embedding'],
     'Invalid parameter `cached`: embedding: record embedding_version 1 does '
     "not match this build's SIMILARITY_VERSION 2; re-analyze the audio "
     'instead'),
    (lambda d: None, ['energy', 'no_such', 'alsonot', 'no_such'],
     'Invalid parameter `features`: unknown feature(s): alsonot, no_such; '
     'valid features: ' + ', '.join(CATALOGUE)),
])
def test_errors_with_or_without_audio(fresh, song, change, features, message):
    cached = copy.deepcopy(fresh)
    change(cached)
    for path in (None, song):
        with pytest.raises(ValueError) as info:
            _kivolt.augment_analysis(cached, features, audio_path=path)
        assert str(info.value) == message
