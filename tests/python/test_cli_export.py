"""`kivolt export` as people and programs read it: CSV numbers without the
noise of 32-bit floats, times in seconds beside frame indices, JSON lines
that are valid UTF-8 whatever the file names. Run as a user would."""
import base64
import csv
import io
import json
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import kivolt, music_piece, write_wav16

LATIN1_NAME = b'caf\xe9 latin-1.wav'


@pytest.fixture(scope='module')
def catalogue(tmp_path_factory):
    folder = tmp_path_factory.mktemp('export')
    music = folder / 'music'
    music.mkdir()
    y = np.round(music_piece(3, 8) * 32767).astype(np.int16)
    write_wav16(music / 'plain.wav', [y], 22050)
    os.link(music / 'plain.wav', os.path.join(os.fsencode(music), LATIN1_NAME))
    db = folder / 'kivolt.db'
    kivolt(db, 'scan', str(music), '--features', 'beatgrid')
    return music, db


def export(db, *args):
    """The export's bytes."""
    return subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                           'export', *args], capture_output=True,
                          check=True).stdout


def json_lines(db):
    text = export(db, '--format', 'jsonl').decode('utf-8')
    return [json.loads(line) for line in text.splitlines()]


def test_csv_numbers_are_rounded_and_times_are_in_seconds(catalogue):
    music, db = catalogue
    record = json.loads(kivolt(db, 'show', str(music / 'plain.wav')))
    # CSV keeps the bytes of names that are not UTF-8.
    table = list(csv.DictReader(io.StringIO(export(
        db, '--fields',
        'path,bpm,rms_mean,beats,beat_times,downbeat_times,onset_times'
    ).decode('utf-8', 'surrogateescape'))))
    row = [r for r in table if r['path'] == str(music / 'plain.wav')][0]
    assert row['bpm'] == repr(float(f'{record["bpm"]:.5g}'))
    assert row['rms_mean'] == repr(float(f'{record["rms_mean"]:.5g}'))
    assert len(row['bpm'].replace('.', '')) <= 6
    seconds = 512 / 22050
    for frames, times in (('beats', 'beat_times'),
                          ('downbeats', 'downbeat_times'),
                          ('onset_frames', 'onset_times')):
        assert record[frames]
        assert json.loads(row[times]) == [round(f * seconds, 3)
                                          for f in record[frames]]
    assert json.loads(row['beats']) == record['beats']


def test_json_lines_are_utf8_and_keep_odd_names_as_bytes(catalogue):
    music, db = catalogue
    records = {r['path']: r for r in json_lines(db)}
    odd = os.fsencode(music) + b'/' + LATIN1_NAME
    odd_record = records[odd.decode('utf-8', 'replace')]
    assert base64.b64decode(odd_record['path_bytes']) == odd
    assert 'path_bytes' not in records[str(music / 'plain.wav')]
    for record in records.values():
        record['path'].encode('utf-8')  # no lone surrogates
        assert record['beat_times'] == [round(f * 512 / 22050, 3)
                                        for f in record['beats']]
    # The frames stay as the library gives them.
    shown = json.loads(kivolt(db, 'show', str(music / 'plain.wav')))
    assert 'beat_times' not in shown
    assert shown['beats'] == records[str(music / 'plain.wav')]['beats']
