"""What the kivolt command says when a user asks for something it cannot
do, or finds nothing: run as a user would."""
import os
import sqlite3
import subprocess
import sys

import numpy as np
import pytest

import kivolt as package
from conftest import music_piece, write_wav16


def kivolt(*args, db=None, cwd=None):
    command = [sys.executable, '-m', 'kivolt']
    if db is not None:
        command += ['--db', str(db)]
    return subprocess.run(command + [str(a) for a in args],
                          capture_output=True, text=True, cwd=cwd)


@pytest.fixture(scope='module')
def catalogue(tmp_path_factory):
    folder = tmp_path_factory.mktemp('words')
    music = folder / 'music'
    music.mkdir()
    for seed in range(2):
        y = np.round(music_piece(seed, 6) * 32767).astype(np.int16)
        write_wav16(music / f'song {seed}.wav', [y], 22050)
    (music / 'broken.mp3').write_bytes(b'not audio at all' * 300)
    db = folder / 'kivolt.db'
    result = kivolt('scan', music, '--features', 'fingerprint', db=db)
    assert result.returncode == 0, result.stderr
    return music, db


def rows(db):
    with sqlite3.connect(db) as connection:
        return connection.execute('SELECT COUNT(*) FROM tracks').fetchone()[0]


def test_version():
    result = kivolt('--version')
    assert (result.returncode, result.stdout) == (
        0, f'kivolt {package.__version__}\n')


def test_the_summary_counts_failures_apart(catalogue):
    music, _ = catalogue
    result = kivolt('scan', music, db=music.parent / 'again.db')
    assert 'analysed 2, failed 1, up to date 0' in result.stdout


@pytest.mark.parametrize('command', [['stats'], ['show', 'x.wav'], ['export'],
                                     ['dupes'], ['report', '--library'],
                                     ['tag'], ['similar', 'x.wav'],
                                     ['playlist', 'x.wav']])
def test_reading_a_catalogue_that_does_not_exist(tmp_path, command):
    db = tmp_path / 'typo.db'
    result = kivolt(*command, db=db, cwd=tmp_path)
    assert result.returncode == 2
    assert result.stderr == (f'kivolt: no catalogue at {db} (kivolt scan '
                             'makes one; --db names another)\n')
    assert os.listdir(tmp_path) == []


def test_unknown_names_are_refused_with_the_valid_ones(catalogue):
    music, db = catalogue
    fields = kivolt('export', '--fields', 'path,bpmm', db=db)
    assert fields.returncode == 2 and fields.stdout == ''
    assert fields.stderr.startswith('kivolt: unknown field(s): bpmm; valid '
                                    'fields: path, ')
    assert ', bpm, ' in fields.stderr and ', beat_times, ' in fields.stderr
    features = kivolt('scan', music, '--features', 'tempo,key', db=db)
    assert features.returncode == 2
    assert features.stderr.startswith(
        'kivolt: unknown feature(s): tempo; valid features: bpm, beats, ')
    assert '_kivolt' not in features.stderr


def test_dupes_without_groups_says_so(catalogue):
    _, db = catalogue
    result = kivolt('dupes', db=db)
    assert result.returncode == 0
    assert result.stdout == ('no duplicates among 2 fingerprinted tracks '
                             '(1 tracks without a fingerprint: scan with '
                             '--augment --features fingerprint)\n')


def test_reports_are_named_after_what_they_show(catalogue, tmp_path):
    pytest.importorskip('matplotlib')
    music, db = catalogue
    track = kivolt('report', music / 'song 1.wav', db=db, cwd=tmp_path)
    assert track.stdout == f'{tmp_path / "song 1.html"}\n'
    library = kivolt('report', '--library', db=db, cwd=tmp_path)
    assert library.stdout == f'{tmp_path / "library.html"}\n'
    assert sorted(os.listdir(tmp_path)) == ['library.html', 'song 1.html']


def test_the_report_of_a_failed_file_shows_its_error(catalogue, tmp_path):
    pytest.importorskip('matplotlib')
    music, db = catalogue
    result = kivolt('report', music / 'broken.mp3', db=db, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    page = (tmp_path / 'broken.html').read_text()
    error = kivolt('export', '--fields', 'error_kind,error', db=db).stdout
    kind = [line for line in error.splitlines()[1:] if line][0].split(',')[0]
    assert f'failed ({kind})' in page and 'broken.mp3' in page


@pytest.mark.parametrize('what', ['file', 'folder'])
def test_a_read_only_catalogue_is_refused_before_any_analysis(catalogue,
                                                              tmp_path, what):
    music, db = catalogue
    if what == 'file':
        target = tmp_path / 'kivolt.db'
        target.write_bytes(db.read_bytes())
        target.chmod(0o444)
        before = rows(target)
    else:
        folder = tmp_path / 'locked'
        folder.mkdir()
        folder.chmod(0o555)
        target = folder / 'kivolt.db'
    try:
        result = kivolt('scan', music, '--force', db=target)
    finally:
        (target if what == 'file' else target.parent).chmod(0o755)
    assert result.returncode == 2
    assert result.stderr.startswith(f'kivolt: cannot use the catalogue: '
                                    f'{target}')
    assert 'read-only' in result.stderr and result.stdout == ''
    if what == 'file':
        assert rows(target) == before
        # Reading it is fine.
        assert kivolt('stats', db=target).returncode == 0
    else:
        assert not target.exists()
