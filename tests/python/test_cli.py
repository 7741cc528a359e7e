"""The kivolt command, run as a user would."""
import csv
import io
import json
import os
import signal
import sqlite3
import subprocess
import sys
import time

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16

SR = 22050
NAMES = ['plain.wav', 'with space.wav', "it's \"quoted\".wav", 'naïve ☃.wav']


def kivolt(db, *args, check=True):
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             *args], capture_output=True, text=True,
                            check=False)
    if check:
        assert result.returncode == 0, result.stderr
    return result


def track(path, bpm, seconds=3.0):
    """Clicks at `bpm` over a chirp whose range depends on the tempo, so that
    different tracks sound different."""
    length = int(SR * seconds)
    y = _kivolt.clicks(times=np.arange(0.1, seconds, 60 / bpm), length=length,
                       click_duration=0.02)
    y = y + 0.3 * _kivolt.chirp(fmin=2 * bpm, fmax=40 * bpm, length=length)
    write_wav16(path, [(np.clip(y, -1, 1) * 20000).astype(np.int16)], SR)


@pytest.fixture()
def library(tmp_path):
    folder = tmp_path / 'music'
    (folder / 'sub').mkdir(parents=True)
    for i, name in enumerate(NAMES):
        track(folder / ('sub' if i % 2 else '') / name, 90 + 10 * i)
    (folder / 'broken.mp3').write_bytes(b'not audio at all' * 300)
    (folder / 'notes.txt').write_text('ignored')
    return folder, tmp_path / 'catalogue.db'


def rows(db):
    with sqlite3.connect(db) as connection:
        return connection.execute(
            'SELECT path, error_kind, analysed_at FROM tracks ORDER BY path'
        ).fetchall()


def test_scan_rescan_touch_and_force(library):
    folder, db = library
    assert 'analysed 4, failed 1, up to date 0' in kivolt(
        db, 'scan', folder).stdout
    first = rows(db)
    assert len(first) == 5
    assert [kind for _, kind, _ in first].count('unsupported_format') + [
        kind for _, kind, _ in first].count('decode') == 1
    assert 'analysed 0, up to date 5' in kivolt(db, 'scan', folder).stdout
    touched = folder / NAMES[0]
    os.utime(touched, ns=(time.time_ns(), time.time_ns() + 10**9))
    assert 'analysed 1, up to date 4' in kivolt(db, 'scan', folder).stdout
    changed = [p for (p, _, t), (_, _, t0) in zip(rows(db), first) if t != t0]
    assert changed == [str(touched)]
    assert 'analysed 4, failed 1, up to date 0' in kivolt(
        db, 'scan', folder, '--force').stdout
    assert 'analysed 4, failed 1' in kivolt(db, 'scan', folder, '--mode',
                                            'playlist').stdout


def test_show_stats_and_exports(library):
    folder, db = library
    kivolt(db, 'scan', folder, '--jobs', '2')
    for name in NAMES[:1] + NAMES[2:3]:
        shown = json.loads(kivolt(db, 'show', folder / name).stdout)
        assert shown['path'] == str(folder / name) and 'bpm' in shown
    stats = kivolt(db, 'stats').stdout
    assert 'tracks: 5' in stats and 'errors: 1' in stats
    assert 'total duration: 12.0 s' in stats
    table = list(csv.reader(io.StringIO(kivolt(
        db, 'export', '--fields', 'path,bpm,error_kind').stdout)))
    assert table[0] == ['path', 'bpm', 'error_kind']
    assert sorted(r[0] for r in table[1:]) == sorted(p for p, _, _ in rows(db))
    lines = kivolt(db, 'export', '--format', 'jsonl').stdout.splitlines()
    records = [json.loads(line) for line in lines]
    assert len(records) == 5
    assert {r['path'] for r in records} == {p for p, _, _ in rows(db)}
    assert kivolt(db, 'show', folder / 'absent.wav', check=False).returncode == 1


@pytest.mark.parametrize('signal_number', [signal.SIGINT, signal.SIGTERM])
def test_an_interrupted_scan_resumes(tmp_path, signal_number):
    folder = tmp_path / 'many'
    folder.mkdir()
    count = 40
    for i in range(count):
        track(folder / f'track{i:02}.wav', 80 + 3 * i, seconds=30.0)
    db = tmp_path / 'catalogue.db'
    process = subprocess.Popen([sys.executable, '-m', 'kivolt', '--db',
                                str(db), 'scan', str(folder), '--jobs', '1'],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Interrupt once the first chunks are committed.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            if len(rows(db)) >= 2:
                break
        except sqlite3.Error:
            pass
        time.sleep(0.01)
    process.send_signal(signal_number)
    process.communicate(timeout=60)
    assert process.returncode != 0
    assert 2 <= len(rows(db)) < count
    kivolt(db, 'scan', folder)
    final = rows(db)
    assert len(final) == count and len({p for p, _, _ in final}) == count
    with sqlite3.connect(db) as connection:
        for (text,) in connection.execute('SELECT record FROM tracks'):
            assert 'bpm' in json.loads(text)


def test_bad_arguments(library):
    folder, db = library
    assert kivolt(db, 'scan', folder, '--jobs', '0',
                  check=False).returncode == 2
    assert kivolt(db, 'scan', folder, '--mode', 'fast',
                  check=False).returncode == 2


def test_dupes_finds_a_reencoded_copy(library):
    folder, db = library
    from conftest import ffmpeg
    long_track = folder / 'long.wav'
    track(long_track, 128, seconds=20.0)
    ffmpeg('-i', str(long_track), '-b:a', '128k', str(folder / 'copy.mp3'))
    kivolt(db, 'scan', folder, '--features', 'fingerprint')
    groups = kivolt(db, 'dupes').stdout.strip().split('\n\n')
    assert [sorted(line.split('\t')[0] for line in group.splitlines())
            for group in groups] == [
        sorted([str(folder / 'copy.mp3'), str(long_track)])]


def test_exports_are_strict_json_whatever_is_stored(tmp_path):
    from kivolt.catalogue import Catalogue
    db = tmp_path / 'odd.db'
    catalogue = Catalogue(str(db))
    record = {'path': '/x.wav', 'bpm': float('nan'),
              'loudness_lufs': float('inf'),
              'mfcc_mean': [1.5, float('-inf')], 'key': 'C'}
    catalogue.store('/x.wav', 1, 1, '{}', record)
    catalogue.commit()
    catalogue.close()

    def refuse(token):
        raise ValueError(f'non-standard JSON token {token}')

    lines = kivolt(db, 'export', '--format', 'jsonl').stdout.splitlines()
    assert [json.loads(line, parse_constant=refuse) for line in lines] == [
        {'path': '/x.wav', 'bpm': None, 'loudness_lufs': None,
         'mfcc_mean': [1.5, None], 'key': 'C'}]
    shown = kivolt(db, 'show', '/x.wav').stdout
    assert json.loads(shown, parse_constant=refuse)['bpm'] is None


def test_scan_augment_adds_features_to_unchanged_files(library):
    folder, db = library
    kivolt(db, 'scan', folder, '--mode', 'playlist')
    out = kivolt(db, 'scan', folder, '--mode', 'playlist', '--features',
                 'mood,key_candidates', '--augment').stdout
    # Four tracks gain both from stored values; the broken file is analysed.
    assert ('analysed 0, failed 1, augmented 4 (4 decode-free), up to date 0'
            in out)
    shown = json.loads(kivolt(db, 'show', folder / NAMES[0]).stdout)
    assert 'mood_happy' in shown and 'key_candidates' in shown
    fresh = _kivolt.analyze_file(str(folder / NAMES[0]), mode='playlist')
    assert shown['bpm'] == fresh['bpm']
    out = kivolt(db, 'scan', folder, '--features', 'loudness',
                 '--augment').stdout
    assert 'augmented 4 (0 decode-free)' in out
    shown = json.loads(kivolt(db, 'show', folder / NAMES[0]).stdout)
    assert 'true_peak_db' in shown and 'mood_happy' in shown
    assert 'analysed 0, augmented 0 (0 decode-free), up to date 5' in kivolt(
        db, 'scan', folder, '--features', 'loudness', '--augment').stdout
    out = kivolt(db, 'scan', folder, '--features', 'loudness,fingerprint',
                 '--augment').stdout
    assert 'augmented 4 (0 decode-free)' in out
    shown = json.loads(kivolt(db, 'show', folder / NAMES[0]).stdout)
    assert {'fingerprint', 'chromaprint', 'r128_integrated_lufs',
            'mood_happy'} <= set(shown)
