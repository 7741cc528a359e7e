"""feature_dependencies: the feature catalogue in its public form."""
import pytest

import _kivolt

# (name, class, needs_extended, opt_in_only, full_only, required_evidence)
CATALOGUE = [
    ('bpm', 'frame_curves', False, False, False, []),
    ('beats', 'frame_curves', False, False, False, []),
    ('onsets', 'frame_curves', False, False, False, []),
    ('rms', 'frame_curves', False, False, False, []),
    ('dynamic_range', 'frame_curves', False, False, False, []),
    ('centroid', 'frame_curves', False, False, False, []),
    ('zcr', 'audio', False, False, False, []),
    ('onset_density', 'scalars', False, False, False,
     ['onset_frames', 'duration_sec']),
    ('bandwidth', 'frame_curves', True, False, False, []),
    ('rolloff', 'frame_curves', True, False, False, []),
    ('flatness', 'frame_curves', True, False, False, []),
    ('contrast', 'frame_curves', True, False, False, []),
    ('mfcc', 'frame_curves', True, False, False, []),
    ('chroma', 'frame_curves', True, False, False, []),
    ('chords', 'frame_curves', True, False, False, []),
    ('dissonance', 'frame_curves', True, False, False, []),
    ('energy', 'scalars', True, False, False,
     ['rms_mean', 'spectral_centroid_mean', 'onset_density',
      'spectral_bandwidth_mean']),
    ('danceability', 'scalars', True, False, False,
     ['bpm', 'beats', 'onset_density']),
    ('key', 'scalars', True, False, False, ['chroma_mean']),
    ('valence', 'scalars', True, False, False,
     ['chroma_mean', 'bpm', 'spectral_centroid_mean']),
    ('acousticness', 'scalars', True, False, False,
     ['spectral_flatness_mean', 'spectral_rolloff_mean',
      'spectral_centroid_mean', 'onset_density']),
    ('tempo_curve', 'scalars', True, False, True, ['beats']),
    ('time_signature', 'frame_curves', True, False, True, []),
    ('beatgrid', 'frame_curves', False, True, False, []),
    ('structure', 'frame_curves', True, True, False, []),
    ('embedding', 'embedding', True, True, False,
     ['mfcc_mean', 'chroma_mean', 'spectral_contrast_mean',
      'spectral_centroid_mean', 'spectral_bandwidth_mean',
      'spectral_rolloff_mean', 'spectral_flatness_mean', 'bpm',
      'onset_density', 'danceability', 'beats', 'loudness_lufs',
      'dynamic_range_db', 'dissonance', 'chord_change_rate', 'key', 'energy',
      'valence']),
    ('aggression', 'audio', True, True, False, []),
    ('fingerprint', 'audio', False, True, False, []),
    ('loudness', 'audio', False, True, False, []),
    ('silence', 'frame_curves', False, True, False, []),
    ('key_candidates', 'scalars', True, True, False, ['chroma_mean']),
    ('vocalness', 'scalars', True, True, False,
     ['spectral_contrast_mean', 'spectral_flatness_mean', 'rms_mean']),
    ('mood', 'scalars', True, True, False,
     ['chroma_mean', 'bpm', 'rms_mean', 'spectral_centroid_mean',
      'onset_density', 'spectral_bandwidth_mean', 'beats', 'dissonance',
      'dynamic_range_db']),
    ('instrumentalness', 'scalars', True, True, False,
     ['spectral_contrast_mean', 'spectral_flatness_mean', 'rms_mean']),
    ('tags', 'audio', False, True, False, []),
]

KEYS = ['name', 'class', 'required_evidence', 'needs_extended', 'opt_in_only',
        'full_only']


def test_feature_dependencies_lists_the_catalogue_in_canonical_order():
    rows = _kivolt.feature_dependencies()
    assert isinstance(rows, list)
    assert [row['name'] for row in rows] == [c[0] for c in CATALOGUE]


@pytest.mark.parametrize('index,expected', list(enumerate(CATALOGUE)),
                         ids=[c[0] for c in CATALOGUE])
def test_feature_dependency_row(index, expected):
    name, dependency_class, extended, opt_in, full_only, evidence = expected
    row = _kivolt.feature_dependencies()[index]
    assert list(row) == KEYS
    assert row == {
        'name': name, 'class': dependency_class,
        'required_evidence': evidence, 'needs_extended': extended,
        'opt_in_only': opt_in, 'full_only': full_only,
    }
    assert all(type(row[k]) is bool
               for k in ('needs_extended', 'opt_in_only', 'full_only'))


def test_feature_dependencies_returns_fresh_objects():
    first = _kivolt.feature_dependencies()
    first[0]['required_evidence'].append('mutated')
    first.pop()
    second = _kivolt.feature_dependencies()
    assert len(second) == 35
    assert second[0]['required_evidence'] == []


@pytest.mark.parametrize('args,kwargs', [((1,), {}), ((), {'mode': 'full'})])
def test_feature_dependencies_takes_no_arguments(args, kwargs):
    with pytest.raises(TypeError):
        _kivolt.feature_dependencies(*args, **kwargs)
