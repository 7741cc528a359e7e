"""kivolt._r128.analyze_batch_with_loudness: the analysis, the EBU R128
values and the analysis signal (which the fingerprint and the key estimates
read) of each file from one decode, each equal to what the separate calls
give."""
import numpy as np
import pytest

import _kivolt
from conftest import ffmpeg, music_piece, write_wav16
from kivolt import (_r128, additions, chromaprint, reference_loudness, scan,
                    tonal_estimates)

R128_KEYS = ['integrated_lufs', 'loudness_range_lu', 'true_peak',
             'sample_peak', 'sample_rate', 'channels']


@pytest.fixture(scope='module')
def tracks(tmp_path_factory):
    """{format: path} of one 7 s stereo piece whose channels differ."""
    folder = tmp_path_factory.mktemp('one_decode')
    left = np.round(music_piece(4, 7.0) * 30000).astype(np.int16)
    right = np.round(music_piece(9, 7.0) * 20000).astype(np.int16)
    wav = folder / 'piece.wav'
    write_wav16(wav, [left, right], 44100)
    paths = {'wav': wav}
    for name in ('flac', 'mp3'):
        paths[name] = folder / f'piece.{name}'
        ffmpeg('-i', str(wav), str(paths[name]))
    return {name: str(path) for name, path in paths.items()}


@pytest.mark.parametrize('mode, features', [
    ('compact', None),
    ('compact', ['loudness', 'fingerprint']),
    ('playlist', None),
])
@pytest.mark.parametrize('name', ['wav', 'flac', 'mp3'])
def test_record_and_values_equal_the_separate_calls(tracks, name, mode,
                                                    features):
    path = tracks[name]
    [(entry, measured)] = _r128.analyze_batch_with_loudness(
        [path], mode=mode, features=features,
        mono_sr=chromaprint.SOURCE_RATE)
    np.testing.assert_equal(
        entry, _kivolt.analyze_batch([path], mode=mode, features=features)[0])
    record = _kivolt.analyze_file(path, mode=mode, features=features)
    np.testing.assert_equal({k: v for k, v in entry.items() if k != 'path'},
                            record)
    alone = _r128.measure_file(path)
    assert {k: measured[k] for k in R128_KEYS} == {
        k: alone[k] for k in R128_KEYS}
    assert measured['channels'] == 2
    # The signal kept is the one the file loads to, on every path.
    y, _ = _kivolt.load(path, sr=chromaprint.SOURCE_RATE)
    np.testing.assert_array_equal(measured['mono'], y)
    shared = additions.shared_decode(path, [reference_loudness, chromaprint])
    np.testing.assert_array_equal(measured['mono'], shared['mono'])


@pytest.mark.parametrize('threads', [1, 2, 2**32 - 1])
def test_any_thread_count_gives_the_same_record(tracks, threads):
    [(entry, measured)] = _r128.analyze_batch_with_loudness(
        [tracks['mp3']], threads=threads)
    [(alone, whole)] = _r128.analyze_batch_with_loudness([tracks['mp3']])
    np.testing.assert_equal(entry, alone)
    assert measured['integrated_lufs'] == whole['integrated_lufs']


def test_without_a_rate_no_signal_is_kept(tracks):
    [(_, measured)] = _r128.analyze_batch_with_loudness([tracks['flac']])
    assert measured['mono'].size == 0
    assert measured['integrated_lufs'] == _r128.measure_file(
        tracks['flac'])['integrated_lufs']


def test_failed_files_keep_their_error_entries_and_place(tracks, tmp_path):
    broken = tmp_path / 'broken.mp3'
    broken.write_bytes(b'not audio at all' * 64)
    paths = [str(tmp_path / 'missing.flac'), tracks['wav'], str(broken)]
    done = []
    pairs = _r128.analyze_batch_with_loudness(
        paths, progress=lambda d, t: done.append((d, t)))
    np.testing.assert_equal([entry for entry, _ in pairs],
                            _kivolt.analyze_batch(paths))
    assert 'error_kind' in pairs[0][0] and 'error_kind' in pairs[2][0]
    assert [m is None for _, m in pairs] == [True, False, True]
    assert sorted(done) == [(1, 3), (2, 3), (3, 3)]


def test_an_unknown_feature_fails_every_file_as_the_batch_does(tracks):
    [(entry, measured)] = _r128.analyze_batch_with_loudness(
        [tracks['wav']], features=['nonsense'])
    assert entry == _kivolt.analyze_batch([tracks['wav']],
                                          features=['nonsense'])[0]
    assert measured is None


# With the fingerprint feature the PCM comes from the signal the record's
# fingerprint reads; without it, from the whole signal after the analysis.
@pytest.mark.parametrize('features', [None, ['fingerprint']])
def test_the_signal_comes_as_pcm_when_asked(tracks, features):
    [(_, measured)] = _r128.analyze_batch_with_loudness(
        [tracks['mp3']], features=features, loudness=False,
        mono_sr=chromaprint.SAMPLE_RATE, mono_pcm16=True)
    assert list(measured) == ['mono_pcm16']
    halved = chromaprint.from_source(
        _kivolt.load(tracks['mp3'], sr=chromaprint.SOURCE_RATE)[0])
    expected = np.rint(np.clip(halved, -1, 1) * np.float32(32767))
    np.testing.assert_array_equal(
        np.frombuffer(measured['mono_pcm16'], np.int16), expected)


def test_without_loudness_only_the_signal_is_kept(tracks):
    [(entry, measured)] = _r128.analyze_batch_with_loudness(
        [tracks['mp3']], loudness=False, mono_sr=chromaprint.SOURCE_RATE)
    assert list(measured) == ['mono']
    np.testing.assert_array_equal(
        measured['mono'], _kivolt.load(tracks['mp3'],
                                       sr=chromaprint.SOURCE_RATE)[0])


@pytest.mark.parametrize('addition, mode, features, kept', [
    # The fingerprint alone reads the analysis signal halved by the analysis,
    # as the 16-bit samples Chromaprint takes.
    (chromaprint, 'compact', ['fingerprint'], 'mono_pcm16'),
    (chromaprint, 'playlist', ['key', 'fingerprint'], 'mono'),
    (tonal_estimates, 'playlist', None, 'mono'),
])
def test_scan_stores_what_a_file_read_alone_gives(tracks, addition, mode,
                                                  features, kept):
    [(entry, measured)] = scan.batch_analysis(mode, features)(
        [tracks['flac']])
    assert kept in measured
    if kept == 'mono':
        assert measured['mono_sr'] == chromaprint.SOURCE_RATE
    alone = dict(entry)
    addition.add_to(alone, tracks['flac'])
    addition.add_to(entry, tracks['flac'], measured)
    assert [entry[f] for f in addition.FIELDS if f in entry] == [
        alone[f] for f in addition.FIELDS if f in alone]
    assert addition.FIELDS[0] in entry
