"""Which fields each requested feature brings into the record: every name of
the catalogue against the fields its stage fills, and full mode against all
of them."""
import numpy as np
import pytest

import _kivolt

# Always present: the core of every record.
BASE = {'provenance', 'duration_sec', 'bpm', 'bpm_raw', 'bpm_confidence',
        'bpm_candidates', 'n_beats', 'beats', 'onset_frames', 'rms_mean',
        'rms_max', 'loudness_lufs', 'dynamic_range_db',
        'spectral_centroid_mean', 'zero_crossing_rate', 'onset_density'}
# The means of the extended frame analysis, kept whenever it ran (unless
# aggression or a model made it run).
EXTENDED = {'spectral_bandwidth_mean', 'spectral_rolloff_mean',
            'spectral_flatness_mean', 'spectral_contrast_mean', 'mfcc_mean',
            'chroma_mean'}
KEY = {'key', 'key_confidence', 'key_camelot'}
CHORDS = {'chord_sequence', 'chord_events', 'chord_change_rate',
          'predominant_chord'}
AGGRESSION = {'aggression_score', 'aggression_confidence',
              'aggression_forcefulness', 'aggression_harshness',
              'aggression_tension', 'aggression_rhythm'}
# The fields each stage fills for its feature.
FIELDS = {
    'chords': CHORDS,
    'dissonance': {'dissonance'},
    'energy': {'energy'},
    'danceability': {'danceability'},
    'key': KEY,
    'valence': KEY | {'valence'},
    'acousticness': {'acousticness'},
    'tempo_curve': {'tempo_curve', 'tempo_variability'},
    'time_signature': {'time_signature', 'time_signature_confidence'},
    'beatgrid': {'grid_offset_sec', 'downbeats', 'grid_stability'},
    'structure': {'energy_curve', 'energy_curve_hop_sec', 'segments',
                  'intro_end_sec', 'outro_start_sec', 'energy_level'},
    # The embedding's inputs come with it.
    'embedding': ({'embedding', 'embedding_version', 'energy',
                   'danceability', 'valence', 'dissonance'} | KEY | CHORDS),
    'aggression': AGGRESSION,
    'fingerprint': {'fingerprint', 'fingerprint_version'},
    'loudness': {'true_peak_db', 'replaygain_db', 'loudness_curve',
                 'loudness_momentary_max_db', 'loudness_range_lu'},
    'silence': {'leading_silence_sec', 'trailing_silence_sec'},
    'key_candidates': {'key_candidates'},
    'vocalness': {'vocalness'},
    'instrumentalness': {'instrumentalness'},
    'mood': {'mood_happy', 'mood_aggressive', 'mood_relaxed', 'mood_sad'},
}
CATALOGUE = {d['name']: d for d in _kivolt.feature_dependencies()}


@pytest.fixture(scope='module')
def piece():
    """30 s of a chord over clicks at 120 BPM."""
    sr = 22050
    t = np.arange(sr * 30) / sr
    y = 0.1 * sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.2, 329.6))
    y += _kivolt.clicks(times=np.arange(0.25, 30, 0.5), length=len(t),
                        click_duration=0.03)
    return y.astype(np.float32)


def expected_fields(names):
    fields = set(BASE)
    for name in names:
        fields |= FIELDS.get(name, set())
    # Aggression computes the extended means for itself and removes them.
    if any(CATALOGUE[n]['needs_extended'] for n in names if n != 'aggression'):
        fields |= EXTENDED
    return fields


def test_the_table_covers_the_catalogue():
    assert set(FIELDS) <= set(CATALOGUE)


@pytest.mark.parametrize('name', sorted(CATALOGUE))
def test_each_feature_brings_exactly_its_fields(piece, name):
    record = _kivolt.analyze_signal(piece, features=[name])
    assert set(record) == expected_fields([name])


def test_full_mode_brings_every_feature_that_is_not_opt_in(piece):
    record = _kivolt.analyze_signal(piece, mode='full')
    by_default = [n for n, d in CATALOGUE.items() if not d['opt_in_only']]
    assert set(record) == expected_fields(by_default)
    everything = _kivolt.analyze_signal(piece, mode='full',
                                        features=list(CATALOGUE))
    assert set(everything) == expected_fields(list(CATALOGUE))
