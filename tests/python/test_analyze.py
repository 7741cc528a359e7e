"""Single-track analysis: the record's keys, its values and its errors."""
import numpy as np
import pytest

import _kivolt
from conftest import ffmpeg, write_wav16

SR = 22050
ALWAYS = ['provenance', 'duration_sec', 'bpm', 'bpm_raw', 'bpm_confidence',
          'bpm_candidates', 'n_beats', 'beats', 'onset_frames', 'rms_mean',
          'rms_max', 'loudness_lufs', 'dynamic_range_db',
          'spectral_centroid_mean', 'zero_crossing_rate', 'onset_density']
EXTENDED_MEANS = ['spectral_bandwidth_mean', 'spectral_rolloff_mean',
                  'spectral_flatness_mean', 'spectral_contrast_mean',
                  'mfcc_mean', 'chroma_mean']


def music(bpm=120.0, seconds=12.0, seed=0):
    """Clicks on the beat over a chord and a little noise."""
    t = np.arange(int(SR * seconds)) / SR
    rng = np.random.default_rng(seed)
    chord = sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.18, 329.63))
    y = 0.1 * chord + 0.01 * rng.standard_normal(len(t))
    y = y.astype(np.float32)
    return y + _kivolt.clicks(times=np.arange(0.1, seconds, 60.0 / bpm),
                              length=len(y), click_duration=0.02)


def test_compact_record_holds_exactly_the_always_present_keys():
    d = _kivolt.analyze_signal(music())
    assert list(d) == ALWAYS
    assert d['provenance'] == {'schema_version': 6, 'sample_rate': 22050,
                               'hop_length': 512, 'mode': 'compact'}
    assert d['bpm'] == pytest.approx(120, rel=0.02)
    assert d['n_beats'] == len(d['beats']) > 15
    assert all(isinstance(pair, tuple) and len(pair) == 2
               for pair in d['bpm_candidates'])
    assert 0.0 <= d['bpm_confidence'] <= 1.0
    assert d['duration_sec'] == pytest.approx(12.0)


def test_playlist_adds_the_extended_means():
    d = _kivolt.analyze_signal(music(), mode='playlist')
    assert list(d)[:len(ALWAYS)] == ALWAYS
    for key in EXTENDED_MEANS:
        assert key in d
    assert len(d['spectral_contrast_mean']) == 7
    assert len(d['mfcc_mean']) == 13 and len(d['chroma_mean']) == 12
    # The A-major chord puts its weight on A (9), C# (1) and E (4).
    assert int(np.argmax(d['chroma_mean'])) in (9, 1, 4)


NAMED = [
    (['loudness'], ['true_peak_db', 'replaygain_db', 'loudness_curve',
                    'loudness_momentary_max_db', 'loudness_range_lu']),
    (['silence'], ['leading_silence_sec', 'trailing_silence_sec']),
    (['energy'], ['energy']),
    (['acousticness'], ['acousticness']),
    (['vocalness'], ['vocalness']),
    (['instrumentalness'], ['instrumentalness']),
]


@pytest.mark.parametrize('features,keys', NAMED)
def test_named_features_appear(features, keys):
    d = _kivolt.analyze_signal(music(), features=features)
    for key in keys:
        assert key in d
    assert d['provenance']['requested_features'] == features


def test_descriptor_values():
    d = _kivolt.analyze_signal(music(), features=[
        'loudness', 'energy', 'acousticness', 'vocalness', 'instrumentalness'])
    assert d['replaygain_db'] == pytest.approx(-d['loudness_lufs'] - 18)
    assert len(d['loudness_curve']) == 10
    for key in ('energy', 'acousticness', 'vocalness', 'instrumentalness'):
        assert 0.0 <= d[key] <= 1.0
    assert d['instrumentalness'] == pytest.approx(1 - d['vocalness'])


def test_one_sample_signal():
    d = _kivolt.analyze_signal(np.array([0.5], dtype=np.float32))
    assert d['zero_crossing_rate'] == 0.0
    assert d['duration_sec'] == pytest.approx(1 / SR)
    assert d['bpm'] == 120.0 and d['beats'] == [] and d['onset_frames'] == []


def test_silence():
    d = _kivolt.analyze_signal(np.zeros(SR * 2, dtype=np.float32),
                               features=['silence'])
    frames = SR * 2 // 512 + 1
    assert d['dynamic_range_db'] == 0.0
    assert d['spectral_centroid_mean'] == 0.0
    assert d['loudness_lufs'] == -70.0
    assert d['leading_silence_sec'] == pytest.approx(frames * 512 / SR)
    assert d['trailing_silence_sec'] == pytest.approx(frames * 512 / SR)


def test_silence_offsets_of_a_padded_tone():
    y = np.zeros(SR * 4, dtype=np.float32)
    y[SR:3 * SR] = _kivolt.tone(440.0, length=2 * SR)
    d = _kivolt.analyze_signal(y, features=['silence'])
    assert d['leading_silence_sec'] == pytest.approx(1.0, abs=0.07)
    assert d['trailing_silence_sec'] == pytest.approx(1.0, abs=0.07)


def nan_at_7():
    y = np.zeros(100, dtype=np.float32)
    y[7] = np.nan
    return y


ERRORS = [
    (lambda: _kivolt.analyze_signal(music(seconds=1), sr=0), ValueError,
     'Invalid parameter `sr`: sample rate must be greater than zero'),
    (lambda: _kivolt.analyze_signal(np.zeros(0, np.float32)), ValueError,
     'Audio validation failed: signal must contain at least one sample'),
    (lambda: _kivolt.analyze_signal(nan_at_7()), ValueError,
     'Audio validation failed: signal sample at index 7 is not finite'),
    (lambda: _kivolt.analyze_signal(np.zeros(10, np.float32), mode='fast'),
     ValueError, "Invalid mode 'fast'. Valid modes: 'compact', 'playlist', "
     "'full'"),
    (lambda: _kivolt.analyze_signal(np.zeros(10, np.float32),
                                    features='energy'),
     TypeError, "argument 'features': 'str' object is not an instance of "
     "'Sequence'"),
    (lambda: _kivolt.analyze_signal(np.zeros(10)), TypeError,
     "argument 'y': expected a float32 array, got float64"),
    (lambda: _kivolt.analyze_file('/nonexistent/x.flac'), OSError,
     'Audio file error: /nonexistent/x.flac: No such file or directory '
     '(os error 2)'),
]


@pytest.mark.parametrize('call,exc,message', ERRORS)
def test_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == message


def test_unknown_feature_names_are_refused():
    with pytest.raises(ValueError) as info:
        _kivolt.analyze_signal(np.zeros(10, np.float32), features=['nope'])
    assert str(info.value).startswith('Invalid parameter `features`: ')
    assert 'nope' in str(info.value)


def test_strided_input_is_read_as_given():
    y = music(seconds=4)
    doubled = np.repeat(y, 2)[::2]
    assert not doubled.flags.c_contiguous or doubled.base is not None
    assert _kivolt.analyze_signal(doubled) == _kivolt.analyze_signal(y)


def test_analyze_file_with_tags(audio_dir):
    wav = audio_dir / 'music.wav'
    import wave
    with wave.open(str(wav), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        samples = np.repeat(music(seconds=6), 2)
        w.writeframes((samples * 20000).astype('<i2').tobytes())
    flac = audio_dir / 'music.flac'
    ffmpeg('-i', str(wav), '-metadata', 'title=Demo', '-metadata',
           'date=1999', str(flac))
    d = _kivolt.analyze_file(str(flac), features=['tags'])
    assert d['tags'] == {'title': 'Demo', 'year': 1999}
    assert list(d)[-1] == 'tags'
    assert d['provenance']['sample_rate'] == 22050
    native = _kivolt.analyze_file(str(flac), sr=0)
    assert native['provenance']['sample_rate'] == 44100
    assert 'tags' not in native
    assert native['bpm'] == pytest.approx(120, rel=0.02)


def test_tempo_bounds_reach_beat_tracking():
    d = _kivolt.analyze_signal(music(bpm=150.0), bpm_min=50.0, bpm_max=100.0)
    assert d['bpm'] == pytest.approx(75, rel=0.02)
    assert d['bpm_raw'] == pytest.approx(150, rel=0.02)
    assert d['provenance']['bpm_min'] == 50.0
    with pytest.raises(ValueError):
        _kivolt.analyze_signal(music(), bpm_min=50.0)


def test_fingerprints_of_copies_match(audio_dir):
    import wave
    pieces = {}
    for name, bpm, seed in (('piece_a', 120.0, 0), ('piece_b', 97.0, 5)):
        path = audio_dir / f'{name}.wav'
        with wave.open(str(path), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(SR)
            y = music(bpm=bpm, seconds=30, seed=seed)
            if seed:
                y = y + 0.05 * _kivolt.chirp(fmin=200.0, fmax=2000.0,
                                             length=len(y))
            w.writeframes((np.clip(y, -1, 1) * 20000).astype('<i2').tobytes())
        pieces[name] = path
    mp3 = audio_dir / 'piece_a.mp3'
    ffmpeg('-i', str(pieces['piece_a']), '-b:a', '128k', str(mp3))
    quiet = audio_dir / 'piece_a_quiet.flac'
    ffmpeg('-i', str(pieces['piece_a']), '-af', 'volume=-6dB', str(quiet))

    def fingerprint(path):
        d = _kivolt.analyze_file(str(path), features=['fingerprint'])
        assert list(d)[-2:] == ['fingerprint', 'fingerprint_version']
        assert d['fingerprint_version'] == 1
        return d

    original = fingerprint(pieces['piece_a'])
    for copy in (mp3, quiet):
        assert _kivolt.fingerprint_match(original, fingerprint(copy)) > 0.3
    other = fingerprint(pieces['piece_b'])
    assert _kivolt.fingerprint_match(original, other) < 0.3
    assert 'fingerprint' not in _kivolt.analyze_signal(
        np.zeros(100, np.float32), features=['fingerprint'])


def model_file(path, labels, embedding_version=2, model_id='genre-v1'):
    """A 48 -> 4 -> len(labels) network with fixed, varied weights."""
    import json
    rows = [[((r * 7 + c * 3) % 11) * 0.01 - 0.05 for c in range(48)]
            for r in range(4)]
    out = [[((r * 5 + c) % 7) * 0.1 - 0.3 for c in range(4)]
           for r in range(len(labels))]
    path.write_text(json.dumps({
        'format_version': 1, 'embedding_version': embedding_version,
        'id': model_id, 'labels': labels,
        'layers': [{'weights': rows, 'bias': [0.1] * 4, 'activation': 'relu'},
                   {'weights': out, 'bias': [0.0] * len(labels),
                    'activation': 'softmax'}]}))
    return str(path)


def test_genre_model_names_a_label_and_hides_its_inputs(tmp_path, audio_dir):
    genre = model_file(tmp_path / 'genre.json', ['rock', 'jazz', 'folk'])
    wav = audio_dir / 'model_input.wav'
    ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=6',
           '-ar', '22050', str(wav))
    d = _kivolt.analyze_file(str(wav), genre_model=genre)
    assert d['genre'] in ('rock', 'jazz', 'folk')
    assert 0.0 < d['genre_confidence'] <= 1.0
    assert d['provenance']['genre_model_id'] == 'genre-v1'
    # Computed for the model's input, not requested: not in the record.
    for key in ('energy', 'key', 'valence', 'danceability', 'mfcc_mean',
                'embedding'):
        assert key not in d
    same = _kivolt.analyze_file(str(wav), genre_model=genre,
                                features=['embedding'])
    assert same['genre'] == d['genre']
    assert len(same['embedding']) == 48


def test_vocalness_model_replaces_the_heuristic(tmp_path):
    vocal = model_file(tmp_path / 'vocal.json', ['instrumental', 'VOCAL'],
                       model_id='vocal-v1')
    d = _kivolt.analyze_signal(music(), vocalness_model=vocal)
    assert 0.0 <= d['vocalness'] <= 1.0
    assert d['instrumentalness'] == pytest.approx(1.0 - d['vocalness'])
    assert d['provenance']['vocalness_model_id'] == 'vocal-v1'


def test_model_of_another_embedding_version_is_refused(tmp_path):
    old = model_file(tmp_path / 'old.json', ['a', 'b'], embedding_version=1)
    with pytest.raises(ValueError) as error:
        _kivolt.analyze_signal(music(), genre_model=old)
    assert str(error.value) == (
        'Genre model error: genre model embedding_version 1 does not match '
        "this build's embedding version 2; re-export the model against the "
        'current embedding')



@pytest.fixture(scope='module')
def long_wav(audio_dir):
    """31 s of music at 22050 Hz, many frame batches long."""
    path = audio_dir / 'long_source.wav'
    y = np.clip(music(seconds=31.0), -1, 1)
    write_wav16(path, [np.round(y * 32767)], SR)
    return path


@pytest.mark.parametrize('name, args', [
    ('long.mp3', ['-ar', '44100', '-b:a', '128k']),
    ('long.flac', []),
    # Float samples beyond the analysis' amplitude limit.
    ('loud.wav', ['-c:a', 'pcm_f32le', '-af', 'volume=2e7']),
])
def test_file_analysis_is_the_analysis_of_the_loaded_signal(long_wav, name,
                                                            args):
    """Files are analysed batch of frames by batch while they decode; the
    records must be those of the whole decoded signal, value for value."""
    path = long_wav.parent / name
    ffmpeg('-i', str(long_wav), *args, str(path))
    y, sr = _kivolt.load(str(path))
    for mode, features in [('compact', None), ('playlist', ['aggression']),
                           ('full', None)]:
        from_file = _kivolt.analyze_file(str(path), mode=mode,
                                         features=features)
        assert from_file == _kivolt.analyze_signal(y, sr=sr, mode=mode,
                                                   features=features), mode
    assert (_kivolt.analyze_aggression_file(str(path))
            == _kivolt.analyze_aggression_signal(y, sr=sr))
