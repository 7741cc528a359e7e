"""The key and chord estimates a scan keeps beside the record's own key and
chords, run as a user would."""
import csv
import io
import json
import sqlite3

import numpy as np
import pytest

import _kivolt
from conftest import kivolt, write_wav16
from tonal_pieces import MAJOR_PROGRESSIONS, MINOR_PROGRESSIONS, SR, render

PIECES = {
    # name: (render arguments, key)
    'a_minor_loop.wav': ((9, True, MINOR_PROGRESSIONS['i-iv-bVII-bIII'],
                          True, False, 5), 'A minor'),
    'g_major.wav': ((7, False, MAJOR_PROGRESSIONS['I-IV-V-I'], False, True,
                     6), 'G major'),
}
ESTIMATES = ['key_estimate', 'key_estimate_camelot', 'key_estimate_confidence',
             'chord_estimates', 'predominant_chord_estimate']


@pytest.fixture(scope='module')
def music(tmp_path_factory):
    folder = tmp_path_factory.mktemp('keys')
    for name, (args, _) in PIECES.items():
        y, _, _ = render(*args)
        write_wav16(folder / name, [np.round(y * 32767).astype(np.int16)], SR)
    return folder


def show(db, path):
    return json.loads(kivolt(db, 'show', str(path)))


@pytest.fixture(scope='module')
def playlist(music, tmp_path_factory):
    db = tmp_path_factory.mktemp('playlist') / 'kivolt.db'
    kivolt(db, 'scan', str(music), '--mode', 'playlist')
    return db


def test_a_playlist_scan_stores_the_estimates_beside_the_record(music,
                                                                playlist):
    for name, (_, key) in PIECES.items():
        record = show(playlist, music / name)
        assert record['key_estimate'] == key
        assert record['key_estimate_camelot'] == {'A minor': '8A',
                                                  'G major': '9B'}[key]
        assert 0 < record['key_estimate_confidence'] <= 1
        chords = record['chord_estimates']
        assert chords[0]['start_sec'] == 0.0
        assert chords[-1]['end_sec'] == pytest.approx(record['duration_sec'],
                                                      abs=1e-3)
        assert record['predominant_chord_estimate'] in {'Am', 'G', 'C', 'D',
                                                        'Dm'}
        # The record's own fields are the library's, untouched.
        own = _kivolt.analyze_file(str(music / name), mode='playlist')
        assert record['key'] == own['key']
        assert ([(e['label'], e['start_sec']) for e in record['chord_events']]
                == [(e['label'], pytest.approx(e['start_sec']))
                    for e in own['chord_events']])


def test_a_rescan_finds_the_rows_up_to_date(music, playlist):
    assert 'analysed 0' in kivolt(playlist, 'scan', str(music), '--mode',
                                  'playlist')


def test_scans_without_key_or_chords_store_no_estimates(music, tmp_path):
    db = tmp_path / 'compact.db'
    kivolt(db, 'scan', str(music))
    kivolt(tmp_path / 'loud.db', 'scan', str(music), '--features', 'energy')
    for catalogue in (db, tmp_path / 'loud.db'):
        record = show(catalogue, music / 'g_major.wav')
        assert not set(ESTIMATES) & set(record)


def make_old(db, older_version):
    """Turns every row into one made before the estimates existed (the
    record alone), or by an older version of them (a wrong key stored)."""
    with sqlite3.connect(db) as connection:
        for path, options_text, text in connection.execute(
                'SELECT path, options, record FROM tracks').fetchall():
            record = {k: v for k, v in json.loads(text).items()
                      if k not in ESTIMATES}
            options = json.loads(options_text)
            options.pop('tonal_estimates', None)
            if older_version:
                record['key_estimate'] = 'C# major'
                options['tonal_estimates'] = 0
            connection.execute(
                'UPDATE tracks SET options = ?, record = ? WHERE path = ?',
                (json.dumps(options), json.dumps(record), path))


@pytest.mark.parametrize('older_version', [False, True])
@pytest.mark.parametrize('options', [['--features', 'key'],
                                     ['--features', 'chords,energy'],
                                     ['--mode', 'playlist']])
def test_augment_adds_the_estimates_to_old_rows(music, tmp_path, options,
                                                older_version):
    db = tmp_path / 'old.db'
    first = ['--mode', 'playlist'] if '--mode' in options else []
    kivolt(db, 'scan', str(music), *first)
    make_old(db, older_version)
    before = show(db, music / 'a_minor_loop.wav')
    out = kivolt(db, 'scan', str(music), '--augment', *options)
    assert 'analysed 0, augmented 2' in out
    after = show(db, music / 'a_minor_loop.wav')
    assert after['key_estimate'] == 'A minor'
    # What else the row held stays (the provenance lists the features
    # added).
    for field, value in before.items():
        assert field in ('provenance', 'key_estimate') or after[field] == value


def test_export_stats_and_report_use_the_estimates(music, playlist, tmp_path):
    rows = list(csv.DictReader(io.StringIO(kivolt(
        playlist, 'export', '--fields',
        'path,key,key_estimate,chord_estimates'))))
    by_name = {row['path'].rsplit('/', 1)[1]: row for row in rows}
    assert by_name['a_minor_loop.wav']['key_estimate'] == 'A minor'
    chords = json.loads(by_name['a_minor_loop.wav']['chord_estimates'])
    assert [c['label'] for c in chords[:4]] == ['Am', 'Dm', 'G', 'C']
    stats = kivolt(playlist, 'stats')
    record_keys = [show(playlist, music / name)['key'] for name in PIECES]
    same = sum(key == PIECES[name][1]
               for name, key in zip(PIECES, record_keys))
    assert f'key estimates: 2 (the record\'s key: same {same},' in stats
    pytest.importorskip('matplotlib')
    page = tmp_path / 'track.html'
    kivolt(playlist, 'report', str(music / 'a_minor_loop.wav'), '-o',
           str(page))
    text = page.read_text()
    assert 'Estimate: A minor (8A)' in text
    # The chords plot has a row for the record's chords and one for the
    # estimates (matplotlib names each text of an SVG in a comment).
    assert '<!-- record -->' in text and '<!-- estimate -->' in text
