"""`kivolt similar`: the nearest catalogued tracks by the embedding's
weighted distance, from a matrix kept beside the catalogue."""
import json
import subprocess
import sys

import numpy as np
import pytest

import _kivolt
from conftest import ffmpeg, kivolt, music_piece, write_wav16
from kivolt import embedding_index
from kivolt.catalogue import Catalogue

TUNES = 4


@pytest.fixture(scope='module')
def families(tmp_path_factory):
    """Four tunes, each as three copies with small changes (the original,
    played softer, re-encoded as MP3), scanned with the embedding."""
    folder = tmp_path_factory.mktemp('families')
    for tune in range(TUNES):
        y = music_piece(10 + tune, 8)
        pcm = np.round(y * 32767).astype(np.int16)
        write_wav16(folder / f'{tune}_original.wav', [pcm, pcm], 44100)
        softer = np.round(y * 0.6 * 32767).astype(np.int16)
        write_wav16(folder / 'softer.wav', [softer, softer], 44100)
        ffmpeg('-i', str(folder / 'softer.wav'),
               str(folder / f'{tune}_softer.flac'))
        ffmpeg('-i', str(folder / f'{tune}_original.wav'), '-b:a', '128k',
               str(folder / f'{tune}_encoded.mp3'))
    (folder / 'softer.wav').unlink()
    db = folder / 'kivolt.db'
    kivolt(db, 'scan', str(folder), '--features', 'embedding')
    return folder, db


def nearest(db, path, n):
    """[(distance, bpm, key, path)] that `kivolt similar` prints."""
    lines = kivolt(db, 'similar', str(path), '-n', str(n)).splitlines()
    return [tuple(line.split('\t')) for line in lines]


def test_each_track_finds_its_family_first(families):
    folder, db = families
    for path in sorted(folder.glob('*_*.*')):
        found = nearest(db, path, 2)
        tune = path.name.split('_')[0]
        assert sorted(p.split('/')[-1].split('_')[0] for *_, p in found) == \
            [tune, tune], path.name
        assert str(path) not in [p for *_, p in found]


def test_the_distances_tempo_and_key_are_the_stored_ones(families):
    folder, db = families
    path = folder / '1_original.wav'
    query = json.loads(kivolt(db, 'show', str(path)))
    found = nearest(db, path, 11)
    assert len(found) == 3 * TUNES - 1
    distances = [float(d) for d, *_ in found]
    assert distances == sorted(distances)
    for distance, bpm, key, other in found:
        record = json.loads(kivolt(db, 'show', other))
        assert float(distance) == pytest.approx(_kivolt.embedding_distance(
            query['embedding'], record['embedding']), abs=1e-4)
        assert (float(bpm), key) == (round(record['bpm'], 1),
                                     record['key_estimate'])


def test_a_pruned_track_leaves_the_kept_matrix(families, tmp_path):
    folder, db = families
    copy = tmp_path / 'music'
    copy.mkdir()
    for path in folder.glob('*_*.*'):
        (copy / path.name).write_bytes(path.read_bytes())
    copied_db = tmp_path / 'copy.db'
    kivolt(copied_db, 'scan', str(copy), '--features', 'embedding')
    before = nearest(copied_db, copy / '2_original.wav', 2)
    assert (tmp_path / 'copy.db.embeddings.npz').exists()
    (copy / '2_softer.flac').unlink()
    kivolt(copied_db, 'scan', str(copy), '--prune')
    after = nearest(copied_db, copy / '2_original.wav', 2)
    assert str(copy / '2_softer.flac') in [p for *_, p in before]
    assert str(copy / '2_softer.flac') not in [p for *_, p in after]
    assert after[0][3] == str(copy / '2_encoded.mp3')


def test_a_track_without_an_embedding_is_refused(families, tmp_path):
    folder, _ = families
    db = tmp_path / 'plain.db'
    kivolt(db, 'scan', str(folder / '0_original.wav'))
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             'similar', str(folder / '0_original.wav')],
                            capture_output=True, text=True)
    assert result.returncode == 2
    assert '--features embedding' in result.stderr


@pytest.mark.parametrize('profile', sorted(_kivolt.SIMILARITY_PROFILES))
def test_the_matrix_distances_are_the_librarys(profile):
    rng = np.random.default_rng(5)
    matrix = rng.random((50, _kivolt.EMBEDDING_DIM), dtype=np.float32)
    index = embedding_index.EmbeddingIndex(
        [f'/{i}' for i in range(50)], matrix, *np.zeros((3, 50)))
    distances = index.distances(7, profile)
    expected = [_kivolt.embedding_distance(matrix[7].tolist(), row.tolist(),
                                           profile=profile)
                for row in matrix]
    np.testing.assert_allclose(distances, expected, atol=2e-6)


def test_the_kept_matrix_serves_only_its_own_stamp(tmp_path):
    db = tmp_path / 'kivolt.db'
    catalogue = Catalogue(str(db))
    for i in range(3):
        catalogue.store(f'/music/{i}.flac', 1, 1, '{}', {
            'embedding': [i / 10] * _kivolt.EMBEDDING_DIM,
            'embedding_version': _kivolt.SIMILARITY_VERSION,
            'bpm': 120.0 + i, 'key_estimate': 'A minor'})
    catalogue.commit()
    index = embedding_index.load(catalogue, str(db))
    kept = embedding_index.kept(str(db) + embedding_index.SUFFIX,
                                catalogue.stamp())
    assert kept.paths == index.paths == [f'/music/{i}.flac' for i in range(3)]
    for name in ('matrix', 'bpm', 'energy', 'key'):
        np.testing.assert_array_equal(getattr(kept, name),
                                      getattr(index, name))
    assert kept.bpm.tolist() == [120.0, 121.0, 122.0]
    catalogue.remove(['/music/1.flac'])
    catalogue.commit()
    assert embedding_index.kept(str(db) + embedding_index.SUFFIX,
                                catalogue.stamp()) is None
    assert embedding_index.load(catalogue, str(db)).paths == [
        '/music/0.flac', '/music/2.flac']
    catalogue.close()
