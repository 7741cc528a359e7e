"""The module frame: constants, submodules, __all__ order, signatures."""
import importlib
import inspect
import pathlib
import sys

import pytest

import _kivolt

CORE = (
    'load', 'to_mono', 'resample', 'get_duration', 'get_samplerate',
    'autocorrelate', 'lpc', 'zero_crossings', 'tone', 'chirp', 'clicks',
    'mu_compress', 'mu_expand', 'stream_with_resample', 'hz_to_mel',
    'mel_to_hz', 'hz_to_midi', 'midi_to_hz', 'note_to_hz', 'note_to_midi',
    'midi_to_note', 'hz_to_note', 'hz_to_octs', 'octs_to_hz',
    'A4_to_tuning', 'tuning_to_A4', 'hz_to_svara_h', 'hz_to_svara_c',
    'midi_to_svara_h', 'midi_to_svara_c', 'note_to_svara_h',
    'note_to_svara_c', 'hz_to_fjs', 'fft_frequencies', 'mel_frequencies',
    'cqt_frequencies', 'tempo_frequencies', 'fourier_tempo_frequencies',
    'frames_to_samples', 'frames_to_time', 'samples_to_frames',
    'samples_to_time', 'time_to_frames', 'time_to_samples',
    'blocks_to_frames', 'blocks_to_samples', 'blocks_to_time',
    'A_weighting', 'B_weighting', 'C_weighting', 'D_weighting',
    'Z_weighting', 'frequency_weighting', 'multi_frequency_weighting',
    'key_to_notes', 'key_to_degrees', 'mela_to_degrees', 'mela_to_svara',
    'thaat_to_degrees', 'list_mela', 'list_thaat', 'fifths_to_note',
    'interval_to_fjs', 'interval_frequencies', 'pythagorean_intervals',
    'plimit_intervals', 'samples_like', 'times_like', 'stft', 'istft',
    'power_to_db', 'amplitude_to_db', 'db_to_power', 'db_to_amplitude',
    'magphase', 'phase_vocoder', 'pcen', 'perceptual_weighting',
    'griffinlim', 'cqt', 'vqt', 'hybrid_cqt', 'pseudo_cqt', 'icqt',
    'griffinlim_cqt', 'yin', 'pyin', 'estimate_tuning', 'pitch_tuning',
    'piptrack', 'salience', 'interp_harmonics', 'f0_harmonics',
)
# The core functions as added to _kivolt itself in the last step.
ROOT_CORE = (
    'load', 'to_mono', 'resample', 'get_duration', 'get_samplerate',
    'autocorrelate', 'lpc', 'zero_crossings', 'clicks', 'tone', 'chirp',
    'mu_compress', 'mu_expand', 'stream_with_resample', 'hz_to_mel',
    'mel_to_hz', 'hz_to_midi', 'midi_to_hz', 'note_to_hz', 'note_to_midi',
    'midi_to_note', 'hz_to_note', 'hz_to_octs', 'octs_to_hz',
    'A4_to_tuning', 'tuning_to_A4', 'hz_to_svara_h', 'hz_to_svara_c',
    'midi_to_svara_h', 'midi_to_svara_c', 'note_to_svara_h',
    'note_to_svara_c', 'hz_to_fjs', 'fft_frequencies', 'mel_frequencies',
    'cqt_frequencies', 'tempo_frequencies', 'fourier_tempo_frequencies',
    'frames_to_samples', 'frames_to_time', 'samples_to_frames',
    'samples_to_time', 'time_to_frames', 'time_to_samples',
    'blocks_to_frames', 'blocks_to_samples', 'blocks_to_time',
    'A_weighting', 'B_weighting', 'C_weighting', 'D_weighting',
    'Z_weighting', 'frequency_weighting', 'multi_frequency_weighting',
    'samples_like', 'times_like', 'key_to_notes', 'key_to_degrees',
    'mela_to_degrees', 'mela_to_svara', 'thaat_to_degrees', 'list_mela',
    'list_thaat', 'fifths_to_note', 'interval_to_fjs',
    'interval_frequencies', 'pythagorean_intervals', 'plimit_intervals',
    'stft', 'istft', 'power_to_db', 'amplitude_to_db', 'db_to_power',
    'db_to_amplitude', 'magphase', 'phase_vocoder', 'pcen',
    'perceptual_weighting', 'griffinlim', 'cqt', 'vqt', 'hybrid_cqt',
    'pseudo_cqt', 'icqt', 'griffinlim_cqt', 'yin', 'pyin',
    'estimate_tuning', 'pitch_tuning', 'piptrack', 'salience',
    'interp_harmonics', 'f0_harmonics',
)
EFFECTS = ('trim', 'split', 'split_with_constraints', 'melody_separate')
FEATURE = ('melspectrogram', 'mfcc', 'chroma_stft', 'spectral_centroid',
           'rms', 'metrogram', 'detect_time_signature', 'tempo')
CONSTANTS = {
    'AGGRESSION_MODEL_VERSION': 3,
    'AGGRESSION_SAMPLE_RATE': 22050,
    'AGGRESSION_EMBEDDING_VERSION': 2,
    'AGGRESSION_MODEL_ID': 'aggression-rank-v3-sr22050',
    'LEGACY_AGGRESSION_MODEL_ID': 'aggression-logistic-v1',
    'SIMILARITY_VERSION': 2,
    'EMBEDDING_DIM': 48,
}
SUBMODULES = {'core': CORE, 'effects': EFFECTS, 'feature': FEATURE}


def implemented(name):
    return any(hasattr(m, name) for m in
               (_kivolt, _kivolt.core, _kivolt.effects, _kivolt.feature))


def full_root_all():
    """_kivolt.__all__ once every function exists, step by step."""
    return [
        '__version__',
        'analyze_file', 'analyze_signal', 'analyze_batch', 'fingerprint_match',
        'augment_analysis', 'can_augment', 'augment_blocker',
        'feature_dependencies',
        'AGGRESSION_MODEL_VERSION', 'AGGRESSION_SAMPLE_RATE',
        'AGGRESSION_EMBEDDING_VERSION', 'AGGRESSION_MODEL_ID',
        'LEGACY_AGGRESSION_MODEL_ID',
        'aggression_score', 'analyze_aggression_file',
        'analyze_aggression_signal', 'analyze_aggression_batch', 'beat_track',
        'tempo_curve', 'tempo_variability',
        'core', 'effects', 'feature',
        'mel', 'onset_detect', 'onset_strength', 'onset_strength_method',
        'SIMILARITY_VERSION', 'EMBEDDING_DIM', 'SIMILARITY_PROFILES',
        'similarity', 'embedding_distance',
        'hpcp', 'chords_from_beats', 'chords_from_frames', 'chord_descriptors',
        'dissonance', 'dissonance_from_peaks',
        'util',
        *ROOT_CORE,
        *EFFECTS,
        'onset_detect', 'onset_strength', 'onset_strength_method',
        'beat_track', 'tempo_curve', 'tempo_variability', 'mel', 'hpcp',
        'chords_from_beats', 'chords_from_frames', 'chord_descriptors',
        'dissonance', 'dissonance_from_peaks',
        'melspectrogram', 'mfcc', 'chroma_stft', 'spectral_centroid', 'rms',
    ]


def is_function_name(name):
    constant = name == '__version__' or name.isupper()
    return not constant and name not in ('core', 'effects', 'feature', 'util')


def test_constants():
    # The one home of the version is the project file; the build reads it.
    project = (pathlib.Path(__file__).parents[2] / 'pyproject.toml').read_text()
    assert f'\nversion = "{_kivolt.__version__}"\n' in project
    for name, value in CONSTANTS.items():
        assert getattr(_kivolt, name) == value
        assert type(getattr(_kivolt, name)) is type(value)
    assert list(_kivolt.SIMILARITY_PROFILES.items()) == [('default', 2),
                                                         ('timbre', 1)]


def test_root_all_follows_the_addition_order():
    expected = [n for n in full_root_all()
                if not is_function_name(n) or implemented(n)]
    assert _kivolt.__all__ == expected
    assert _kivolt.__all__[0] == '__version__'
    for name in ('core', 'effects', 'feature', 'util'):
        assert _kivolt.__all__.count(name) == 1


@pytest.mark.parametrize('name', ['core', 'effects', 'feature'])
def test_submodule_all(name):
    module = getattr(_kivolt, name)
    expected = [n for n in SUBMODULES[name] if implemented(n)]
    assert module.__name__ == name
    assert getattr(module, '__all__', []) == expected
    assert name not in sys.modules and f'_kivolt.{name}' not in sys.modules


def test_util_is_empty():
    assert _kivolt.util.__name__ == 'util'
    assert not hasattr(_kivolt.util, '__all__')
    assert set(vars(_kivolt.util)) == set(vars(type(sys)('util')))


def test_core_and_root_functions_are_distinct_objects():
    assert _kivolt.core.hz_to_mel is not _kivolt.hz_to_mel
    assert _kivolt.core.hz_to_mel.__module__ == 'core'
    assert _kivolt.hz_to_mel.__module__ == '_kivolt'
    assert _kivolt.core.hz_to_mel.__self__ is _kivolt.core
    assert _kivolt.hz_to_mel(440.0) == _kivolt.core.hz_to_mel(440.0)


def test_feature_only_and_root_only_functions():
    for name in ('tempo', 'metrogram', 'detect_time_signature'):
        assert not hasattr(_kivolt, name)
    assert not hasattr(_kivolt.core, 'similarity')


def test_signature_and_docstring_from_the_table():
    sig = inspect.signature(_kivolt.hz_to_octs)
    kinds = {p.name: (p.kind, p.default) for p in sig.parameters.values()}
    P = inspect.Parameter
    assert kinds == {
        'freq': (P.POSITIONAL_OR_KEYWORD, P.empty),
        'tuning': (P.KEYWORD_ONLY, 0.0),
        'bins_per_octave': (P.KEYWORD_ONLY, 12),
        'a4': (P.KEYWORD_ONLY, None),
    }
    assert _kivolt.hz_to_octs.__doc__.startswith(
        'Convert a frequency in Hz to octaves')
    assert _kivolt.hz_to_octs.__text_signature__ == (
        '(freq, *, tuning=0.0, bins_per_octave=12, a4=None)')


def test_reimport_builds_a_fresh_module():
    saved = sys.modules.pop('_kivolt')
    try:
        fresh = importlib.import_module('_kivolt')
        assert fresh is not saved
        assert fresh.core is not saved.core
        assert fresh.SIMILARITY_PROFILES is not saved.SIMILARITY_PROFILES
        assert fresh.__all__ == saved.__all__
        assert fresh.hz_to_mel(1000.0) == 15.0
    finally:
        sys.modules['_kivolt'] = saved

