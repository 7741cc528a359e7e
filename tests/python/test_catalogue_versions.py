"""Catalogues made by older versions of kivolt: a scan opens them, brings
their layout up to date and keeps every row; reading commands read them as
they are; a catalogue from a newer kivolt is refused. catalogue_v0.db was
made by the first layout (a tone and a broken file, scanned in /tmp/oldcat)."""
import pathlib
import shutil
import sqlite3
import subprocess
import sys

import numpy as np

import _kivolt
from conftest import kivolt, write_wav16
from kivolt.catalogue import SCHEMA_VERSION

OLD = pathlib.Path(__file__).parent.parent / 'data' / 'catalogue_v0.db'


def rows(db):
    with sqlite3.connect(db) as connection:
        return connection.execute(
            'SELECT path, size, mtime_ns, options, error_kind, record '
            'FROM tracks ORDER BY path').fetchall()


def layout(db):
    with sqlite3.connect(db) as connection:
        version = connection.execute('PRAGMA user_version').fetchone()[0]
        columns = [row[1] for row in
                   connection.execute('PRAGMA table_info(tracks)')]
    return version, columns


def test_an_old_catalogue_is_read_as_it_is(tmp_path):
    db = tmp_path / 'old.db'
    shutil.copy(OLD, db)
    before = OLD.read_bytes()
    assert 'tracks 2' in kivolt(db, 'stats').replace(':', '')
    assert '/tmp/oldcat/tone.wav' in kivolt(db, 'export', '--fields', 'path,bpm')
    assert db.read_bytes() == before


def test_a_scan_brings_an_old_catalogue_up_to_date_and_keeps_its_rows(
        tmp_path):
    db = tmp_path / 'old.db'
    shutil.copy(OLD, db)
    kept = rows(db)
    assert layout(db) == (0, ['path', 'size', 'mtime_ns', 'options',
                              'analysed_at', 'error_kind', 'record'])
    music = tmp_path / 'music'
    music.mkdir()
    y = 0.3 * _kivolt.tone(330.0, sr=22050, length=22050 * 2)
    write_wav16(music / 'new.wav', [(y * 32767).astype(np.int16)], 22050)
    kivolt(db, 'scan', str(music))
    version, columns = layout(db)
    assert version == SCHEMA_VERSION
    assert columns[-1] == 'kivolt_version'
    after = rows(db)
    assert [row for row in after if row[0].startswith('/tmp/oldcat')] == kept
    with sqlite3.connect(db) as connection:
        stamped = connection.execute(
            'SELECT kivolt_version FROM tracks WHERE path LIKE ?',
            ('%new.wav',)).fetchone()
    assert stamped == (_kivolt.__version__,)


def test_a_catalogue_from_a_newer_kivolt_is_refused(tmp_path):
    db = tmp_path / 'newer.db'
    shutil.copy(OLD, db)
    with sqlite3.connect(db) as connection:
        connection.execute(f'PRAGMA user_version = {SCHEMA_VERSION + 1}')
    for command in (['stats'], ['scan', str(tmp_path)]):
        result = subprocess.run([sys.executable, '-m', 'kivolt', '--db',
                                 str(db), *command], capture_output=True,
                                text=True)
        assert result.returncode == 2, result.stderr
        assert 'newer kivolt' in result.stderr
        assert 'Traceback' not in result.stderr
