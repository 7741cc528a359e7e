"""The kivolt command on a catalogue with damaged rows and on output that
cannot be written: one line on stderr, never a traceback, and the work done
on everything else. Run as a user would."""
import json
import os
import shutil
import sqlite3
import subprocess
import sys

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16
from kivolt.rows import record_of

SR = 22050
FEATURES = 'fingerprint'


def kivolt(db, *args, timeout=120):
    return subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                           *map(str, args)], capture_output=True, text=True,
                          timeout=timeout)


def messages(result):
    """The lines of stderr that are the command's messages (not a scan's
    progress)."""
    return [line for line in result.stderr.splitlines()
            if line.startswith('kivolt:')]


def tone(path, hz):
    y = _kivolt.tone(hz, sr=SR, length=2 * SR)
    write_wav16(path, [(0.3 * y * 32767).astype(np.int16)], SR)


@pytest.fixture(scope='module')
def catalogue(tmp_path_factory):
    """A catalogue of a.wav and two copies of one tone, b.wav and c.wav."""
    folder = tmp_path_factory.mktemp('damage')
    music = folder / 'music'
    music.mkdir()
    tone(music / 'a.wav', 330.0)
    tone(music / 'b.wav', 440.0)
    shutil.copy(music / 'b.wav', music / 'c.wav')
    db = folder / 'c.db'
    scanned = kivolt(db, 'scan', music, '--features', FEATURES)
    assert scanned.returncode == 0, scanned.stderr
    return music, db


def damaged_copy(catalogue, folder, text):
    """A copy of the catalogue whose a.wav row holds `text` (a function of
    the row's own record text) as its record."""
    music, db = catalogue
    copy = folder / 'damaged.db'
    shutil.copy(db, copy)
    with sqlite3.connect(copy) as connection:
        path = str(music / 'a.wav')
        (record,) = connection.execute(
            'SELECT record FROM tracks WHERE path = ?', (path,)).fetchone()
        connection.execute('UPDATE tracks SET record = ? WHERE path = ?',
                           (text(record), path))
    return copy


def wrong_type(record):
    return json.dumps({**json.loads(record), 'duration_sec': 'long'})


DAMAGE = {
    'truncated': (lambda r: r[:len(r) // 2],
                  'the record is not valid JSON ('),
    'null': (lambda r: 'null', 'the record is null, not an object'),
    'list': (lambda r: '[1, 2]', 'the record is a list, not an object'),
    'nested': (lambda r: '[' * 100000 + ']' * 100000,
               'the record is nested too deeply'),
    'wrong type': (wrong_type, "its field 'duration_sec' is not a number"),
}


def library_page(db, folder):
    page = folder / 'library.html'
    result = kivolt(db, 'report', '--library', '-o', page)
    assert 'Library: 2 tracks' in page.read_text()
    return result


def scan_augment(db, folder, music):
    result = kivolt(db, 'scan', music, '--augment', '--features', FEATURES)
    assert 'analysed 1, augmented 0 (0 decode-free), up to date 2' \
        in result.stdout
    with sqlite3.connect(db) as connection:
        (record,) = connection.execute(
            'SELECT record FROM tracks WHERE path = ?',
            (str(music / 'a.wav'),)).fetchone()
    assert record_of(record)['duration_sec'] == 2.0
    return result


# command -> (what runs it on the damaged catalogue and checks its work on
# the other rows, returning the finished process; what becomes of the row)
COMMANDS = {
    'stats': (lambda db, folder, music: kivolt(db, 'stats'), 'left out',
              ['tracks: 2\n', 'damaged entries left out: 1\n',
               'total duration: 4.0 s\n']),
    'export': (lambda db, folder, music: kivolt(db, 'export'), 'left out',
               ['b.wav,2.0', 'c.wav,2.0']),
    'dupes': (lambda db, folder, music: kivolt(db, 'dupes'), 'left out',
              ['b.wav\t2.0 s\twav', 'c.wav\t2.0 s\twav']),
    'report --library': (lambda db, folder, music: library_page(db, folder),
                         'left out', []),
    'scan --augment': (scan_augment, 'analysed again', []),
}


@pytest.mark.parametrize('command', COMMANDS)
@pytest.mark.parametrize('damage', DAMAGE)
def test_a_damaged_row_is_reported_once_and_the_rest_is_done(
        catalogue, tmp_path, damage, command):
    make, reason = DAMAGE[damage]
    run, fate, output = COMMANDS[command]
    db = damaged_copy(catalogue, tmp_path, make)
    result = run(db, tmp_path, catalogue[0])
    assert result.returncode == 0, result.stderr
    for text in output:
        assert text in result.stdout
    assert 'a.wav' not in result.stdout
    line = (f'kivolt: damaged catalogue entry, {fate}: the row of '
            f'{catalogue[0] / "a.wav"}: {reason}')
    assert result.stderr.startswith(line), result.stderr
    # Once, and nothing else but a scan's progress.
    assert result.stderr.count('kivolt:') == 1
    assert result.stderr.count('a.wav') == 1


def test_a_row_without_a_path(catalogue, tmp_path):
    music, db = catalogue
    db = damaged_copy(catalogue, tmp_path, lambda r: r)
    with sqlite3.connect(db) as connection:
        connection.execute('UPDATE tracks SET path = NULL WHERE path = ?',
                           (str(music / 'a.wav'),))
    scanned = kivolt(db, 'scan', music)
    assert scanned.returncode == 0, scanned.stderr
    # a.wav has lost its row: it is analysed as a new file.
    assert 'analysed 1, up to date 2' in scanned.stdout
    assert messages(scanned) == ['kivolt: damaged catalogue entry, analysed '
                                 'again: a row without a path: it has no '
                                 'path']
    stats = kivolt(db, 'stats')
    assert 'tracks: 3\n' in stats.stdout
    assert stats.stderr == ('kivolt: damaged catalogue entry, left out: a row '
                            'without a path: it has no path\n')


@pytest.mark.parametrize('command', ['show', 'report'])
def test_the_damaged_row_of_one_track(catalogue, tmp_path, command):
    music, _ = catalogue
    db = damaged_copy(catalogue, tmp_path, lambda r: 'null')
    result = kivolt(db, command, music / 'a.wav')
    assert result.returncode == 1
    assert result.stderr == (
        f'kivolt: the catalogue entry of {music / "a.wav"} is damaged (the '
        'record is null, not an object); scan the file again to replace it\n')
    assert not list(tmp_path.glob('*.html'))


@pytest.mark.parametrize('args', [['export'], ['export', '--format', 'jsonl'],
                                  ['stats'], ['dupes']])
def test_a_full_disk_under_the_standard_output(catalogue, args):
    _, db = catalogue
    with open('/dev/full', 'w') as full:
        result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', db,
                                 *args], stdout=full, stderr=subprocess.PIPE,
                                text=True, timeout=120)
    assert result.returncode == 1
    assert result.stderr == ('kivolt: cannot write the output: No space left '
                             'on device\n')


UNSHARE = shutil.which('unshare')


def mounts_in_a_namespace():
    return UNSHARE is not None and subprocess.run(
        [UNSHARE, '-rm', 'true'], capture_output=True).returncode == 0


@pytest.mark.skipif(not mounts_in_a_namespace(),
                    reason='needs unshare to mount a private tmpfs')
def test_a_report_on_a_full_filesystem_leaves_no_file(catalogue, tmp_path):
    """A tmpfs of one page, mounted for this alone and holding the old page,
    cannot hold the new one."""
    music, db = catalogue
    full = tmp_path / 'full'
    full.mkdir()
    script = (f'mount -t tmpfs -o size=4k tmpfs {full} && '
              f'echo "the page before" > {full}/old.html && '
              f'{sys.executable} -m kivolt --db {db} report --library '
              f'-o {full}/old.html; echo "status $?"; ls -A {full}; '
              f'cat {full}/old.html')
    result = subprocess.run([UNSHARE, '-rm', 'sh', '-c', script],
                            capture_output=True, text=True, timeout=120)
    assert result.stdout == 'status 1\nold.html\nthe page before\n'
    assert result.stderr == (f'kivolt: cannot write {full}/old.html: No '
                             'space left on device\n')


def test_report_of_a_file_replaced_by_a_fifo(catalogue, tmp_path):
    music, db = catalogue
    copy = tmp_path / 'music'
    shutil.copytree(music, copy)
    db = damaged_copy(catalogue, tmp_path, lambda r: r)
    with sqlite3.connect(db) as connection:
        connection.execute("UPDATE tracks SET path = replace(path, ?, ?)",
                           (str(music), str(copy)))
    (copy / 'a.wav').unlink()
    os.mkfifo(copy / 'a.wav')
    page = tmp_path / 'a.html'
    result = kivolt(db, 'report', copy / 'a.wav', '-o', page, timeout=60)
    assert result.returncode == 0, result.stderr
    assert 'could not be read for the waveform' in page.read_text()


def test_report_of_millions_of_beats(catalogue, tmp_path):
    """Every beat, downbeat and curve point of a long record is drawn in
    at most the plot's columns: the page stays small."""
    music, _ = catalogue
    beats = 2_000_000

    def long_record(record):
        record = json.loads(record)
        hop, rate = (record['provenance'][k] for k in ('hop_length',
                                                       'sample_rate'))
        record['duration_sec'] = beats * hop / rate
        record['beats'] = list(range(beats))
        record['downbeats'] = list(range(0, beats, 4))
        record['loudness_curve'] = np.sin(np.arange(beats) / 1e4).tolist()
        return json.dumps(record)
    db = damaged_copy(catalogue, tmp_path, long_record)
    page = tmp_path / 'a.html'
    result = kivolt(db, 'report', music / 'a.wav', '-o', page, timeout=100)
    assert result.returncode == 0, result.stderr
    assert page.stat().st_size < 4_000_000


def test_tag_leaves_a_damaged_row_out(catalogue, tmp_path):
    """tag writes to the catalogue but analyses nothing: a damaged row is
    left out, not promised an analysis."""
    db = damaged_copy(catalogue, tmp_path, DAMAGE['null'][0])
    result = kivolt(db, 'tag', '--dry-run')
    assert result.returncode == 0, result.stderr
    assert ('kivolt: damaged catalogue entry, left out: the row of '
            f'{catalogue[0] / "a.wav"}: the record is null, not an object'
            in result.stderr)
