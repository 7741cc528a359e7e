"""What `kivolt scan` keeps: `--features` adds to the mode's own, and an
augmentation only adds to what a row held. Run as a user would."""
import csv
import io
import json

import numpy as np
import pytest

from conftest import kivolt, music_piece, write_wav16

PLAYLIST_FIELDS = {'key', 'energy', 'danceability', 'chord_events',
                   'key_estimate'}
LOUDNESS_FIELDS = {'r128_integrated_lufs', 'r128_loudness_range_lu',
                   'r128_true_peak_dbtp', 'replaygain2_track_gain_db',
                   'replaygain2_track_peak'}
FINGERPRINT_FIELDS = {'fingerprint', 'chromaprint'}


@pytest.fixture(scope='module')
def music(tmp_path_factory):
    folder = tmp_path_factory.mktemp('features') / 'music'
    folder.mkdir()
    for seed in range(2):
        y = np.round(music_piece(seed, 8) * 32767).astype(np.int16)
        write_wav16(folder / f'piece{seed}.wav', [y, y], 44100)
    return folder


def show(db, path):
    return json.loads(kivolt(db, 'show', str(path)))


def export(db, *args):
    return list(csv.DictReader(io.StringIO(kivolt(db, 'export', *args))))


def album_lines(db):
    return [line for line in kivolt(db, 'stats', '--albums').splitlines()
            if line.startswith('  /')]


def test_features_add_to_the_modes_own(music, tmp_path):
    db = tmp_path / 'kivolt.db'
    kivolt(db, 'scan', str(music), '--mode', 'playlist', '--features',
           'loudness,fingerprint')
    record = show(db, music / 'piece0.wav')
    assert PLAYLIST_FIELDS | LOUDNESS_FIELDS | FINGERPRINT_FIELDS <= set(
        record)
    # The playlist's features and the named ones, not the named ones alone.
    assert {'key', 'energy', 'loudness', 'fingerprint'} <= set(
        record['provenance']['requested_features'])
    # Asking for less than the rows hold finds them up to date.
    assert 'analysed 0, up to date 2' in kivolt(db, 'scan', str(music),
                                                '--mode', 'playlist')
    assert 'analysed 0, up to date 2' in kivolt(db, 'scan', str(music),
                                                '--features', 'key')
    assert show(db, music / 'piece0.wav') == record
    rows = export(db)
    assert rows and all(all(row.values()) for row in rows)
    assert {'path', 'bpm', 'key', 'r128_integrated_lufs'} <= set(rows[0])


def test_help_says_that_features_add(tmp_path):
    text = ' '.join(kivolt(tmp_path / 'k.db', 'scan', '--help').split())
    assert 'in addition to the mode\'s own' in text


def test_an_augmentation_keeps_what_the_row_held(music, tmp_path):
    db = tmp_path / 'kivolt.db'
    kivolt(db, 'scan', str(music), '--features', 'loudness,fingerprint')
    before = show(db, music / 'piece0.wav')
    albums = album_lines(db)
    out = kivolt(db, 'scan', str(music), '--augment', '--features',
                 'key,key_candidates')
    assert 'analysed 0, augmented 2' in out
    after = show(db, music / 'piece0.wav')
    assert {'key', 'key_candidates', 'key_estimate'} <= set(after)
    for field, value in before.items():
        if field != 'provenance':
            assert after[field] == value, field
    assert album_lines(db) == albums and len(albums) == 1
    assert [row['path'] for row in export(db, '--fields', 'path,key')] == [
        str(music / 'piece0.wav'), str(music / 'piece1.wav')]
    # The rows now hold both scans' features: neither scan analyses again.
    for features in ('loudness,fingerprint', 'key,key_candidates'):
        assert 'analysed 0, up to date 2' in kivolt(db, 'scan', str(music),
                                                    '--features', features)
    assert show(db, music / 'piece0.wav') == after
