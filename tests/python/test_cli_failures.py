"""The kivolt command when things around it go wrong: unusable catalogues,
odd files and targets, vanished files, odd names, closed pipes."""
import os
import sqlite3
import subprocess
import sys

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16

SR = 22050


def kivolt(*args, db=None, timeout=120):
    command = [sys.executable, '-m', 'kivolt']
    if db is not None:
        command += ['--db', str(db)]
    return subprocess.run(command + [str(a) for a in args],
                          capture_output=True, timeout=timeout)


def tone(path, seconds=1.5):
    y = _kivolt.tone(330.0, sr=SR, length=int(SR * seconds))
    write_wav16(path, [(0.3 * y * 32767).astype(np.int16)], SR)


def row_count(db):
    with sqlite3.connect(db) as connection:
        return connection.execute('SELECT COUNT(*) FROM tracks').fetchone()[0]


@pytest.fixture()
def folder(tmp_path):
    music = tmp_path / 'music'
    music.mkdir()
    tone(music / 'a.wav')
    tone(music / 'b.wav')
    return music


def test_unusable_catalogues_end_before_any_work(folder, tmp_path):
    text = tmp_path / 'notes.txt'
    text.write_text('my shopping list\n' * 100)
    for db, reason in ((tmp_path, 'is a folder'),
                       (text, 'file is not a database')):
        result = kivolt('scan', folder, db=db)
        assert result.returncode == 2
        assert result.stderr.decode().startswith(
            'kivolt: cannot use the catalogue: ')
        assert reason in result.stderr.decode()
    assert text.read_text() == 'my shopping list\n' * 100


def test_targets_features_and_db_placement(folder, tmp_path):
    db = tmp_path / 'c.db'
    missing = kivolt('scan', tmp_path / 'nowhere', db=db)
    assert missing.returncode == 2
    assert b'no such file or folder' in missing.stderr
    nope = kivolt('scan', folder, '--features', 'bpm,nope', db=db)
    assert nope.returncode == 2 and b'unknown feature(s): nope' in nope.stderr
    assert not db.exists() or row_count(db) == 0
    # A single file as target, and --db after the subcommand.
    single = kivolt('scan', folder / 'a.wav', '--db', db)
    assert single.returncode == 0, single.stderr
    assert b'analysed 1, up to date 0' in single.stdout
    assert row_count(db) == 1


def test_odd_entries_are_reported_once_and_skipped(folder, tmp_path):
    os.symlink(folder / 'gone.wav', folder / 'dangling.wav')
    os.symlink(folder / 'loop2.wav', folder / 'loop1.wav')
    os.symlink(folder / 'loop1.wav', folder / 'loop2.wav')
    os.mkfifo(folder / 'pipe.wav')
    db = tmp_path / 'c.db'
    result = kivolt('scan', folder, db=db, timeout=60)
    assert result.returncode == 0, result.stderr
    err = result.stderr.decode()
    for name in ('dangling.wav', 'loop1.wav', 'loop2.wav', 'pipe.wav'):
        assert err.count(name) == 1, err
    assert 'pipe.wav: not a regular file' in err
    assert b'analysed 2, up to date 0' in result.stdout
    assert row_count(db) == 2


def test_vanished_files_are_pruned(folder, tmp_path):
    db = tmp_path / 'c.db'
    kivolt('scan', folder, db=db)
    (folder / 'b.wav').unlink()
    rescan = kivolt('scan', folder, db=db)
    assert b'analysed 0, up to date 1, removed 1' in rescan.stdout
    assert row_count(db) == 1
    (folder / 'a.wav').unlink()
    only = kivolt('scan', folder, '--prune', db=db)
    assert only.stdout == b'removed 1 rows of vanished files\n'
    assert row_count(db) == 0


def test_names_that_are_not_utf8_are_analysed_and_kept(folder, tmp_path):
    name = b'caf\xe9 latin-1.wav'
    os.rename(folder / 'b.wav', os.path.join(os.fsencode(folder), name))
    db = tmp_path / 'c.db'
    result = kivolt('scan', folder, db=db)
    assert b'analysed 2, up to date 0' in result.stdout, result.stderr
    exported = kivolt('export', '--fields', 'path,bpm', db=db)
    assert name in exported.stdout
    line = [l for l in exported.stdout.splitlines() if name in l][0]
    assert not line.endswith(b',')  # analysed, with a bpm
    shown = kivolt('show', os.fsdecode(os.path.join(os.fsencode(folder), name)),
                   db=db)
    assert shown.returncode == 0 and b'"bpm"' in shown.stdout


def test_a_closed_pipe_ends_quietly(folder, tmp_path):
    db = tmp_path / 'c.db'
    kivolt('scan', folder, db=db)
    pipeline = subprocess.run(
        f'{sys.executable} -m kivolt --db {db} export --format jsonl | head -1',
        shell=True, capture_output=True)
    assert pipeline.stdout.count(b'\n') == 1
    assert pipeline.stderr == b''
