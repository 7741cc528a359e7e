"""`kivolt playlist`: M3U8 playlists whose consecutive tracks mix (tempo,
Camelot key, energy), each the nearest by the embedding among those that
mix, on catalogues of synthetic rows."""
import os
import subprocess
import sys

import numpy as np
import pytest

import _kivolt
from conftest import kivolt
from kivolt.catalogue import Catalogue

TONICS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
LENGTH = 12


def camelot(key):
    """(number, letter): majors go round the wheel by fifths from C at 8B,
    and a minor key sits at its relative major's number."""
    tonic, mode = key.split()
    pitch = TONICS.index(tonic) + (3 if mode == 'minor' else 0)
    return (7 * pitch + 7) % 12 + 1, 'A' if mode == 'minor' else 'B'


def keys_mix(a, b):
    (n, letter), (m, other) = camelot(a), camelot(b)
    return n == m or (letter == other and (n - m) % 12 in (1, 11))


def tempo_fits(bpm, other, spread, half_double):
    ratios = (1, 2, 0.5) if half_double else (1,)
    return any(abs(other / (bpm * r) - 1) <= spread for r in ratios)


def energy_fits(energy, other, direction):
    return {'rising': other >= energy, 'falling': other <= energy,
            None: True}[direction]


def track_key(record):
    return record.get('key_estimate', record.get('key'))


def store(db, records):
    catalogue = Catalogue(str(db))
    for record in records:
        catalogue.store(record['path'], 1, 1, '{}', {
            'embedding_version': _kivolt.SIMILARITY_VERSION, **record})
    catalogue.commit()
    catalogue.close()


@pytest.fixture(scope='module')
def library(tmp_path_factory):
    """240 rows: tempos near 126 BPM or near its half, any key (some only
    as the record's key), any energy, random embeddings; half the rows
    with an artist and a title."""
    rng = np.random.default_rng(11)
    records = []
    for i in range(240):
        bpm = (rng.uniform(118, 134) if rng.random() < 0.7
               else rng.uniform(59, 67))
        key = f'{rng.choice(TONICS)} {rng.choice(["major", "minor"])}'
        record = {'path': f'/music/track {i:03}.flac', 'bpm': bpm,
                  'energy': rng.random(), 'duration_sec': rng.uniform(90, 400),
                  'embedding': rng.random(_kivolt.EMBEDDING_DIM).tolist(),
                  'key' if i % 5 == 0 else 'key_estimate': key}
        if i % 2:
            record['tags'] = {'artist': f'Artist {i}', 'title': f'Café {i}'}
        records.append(record)
    db = tmp_path_factory.mktemp('playlist') / 'kivolt.db'
    store(db, records)
    return db, {r['path']: r for r in records}


def entries(text):
    """[(seconds, title, path)] of an M3U8 playlist, checking its form."""
    lines = text.split('\n')
    assert lines[0] == '#EXTM3U' and lines[-1] == ''
    body = lines[1:-1]
    assert len(body) % 2 == 0
    found = []
    for info, path in zip(body[::2], body[1::2]):
        assert info.startswith('#EXTINF:') and not path.startswith('#')
        seconds, title = info[len('#EXTINF:'):].split(',', 1)
        found.append((int(seconds), title, path))
    return found


RULES = [
    ([], 0.06, True, None),
    (['--tempo-range', '3', '--no-half-double'], 0.03, False, None),
    (['--rising'], 0.06, True, 'rising'),
    (['--falling', '--tempo-range', '8'], 0.08, True, 'falling'),
]


@pytest.mark.parametrize('arguments, spread, half_double, direction', RULES)
def test_consecutive_tracks_mix(library, tmp_path, arguments, spread,
                                half_double, direction):
    db, records = library
    seed = '/music/track 001.flac'
    output = tmp_path / 'mix.m3u8'
    printed = kivolt(db, 'playlist', seed, '-n', str(LENGTH), *arguments,
                     '-o', str(output))
    assert printed == f'{output}\n'
    order = [path for _, _, path in entries(
        output.read_bytes().decode('utf-8'))]
    assert order[0] == seed and len(set(order)) == len(order) == LENGTH

    def mixes(a, b):
        return (keys_mix(track_key(a), track_key(b))
                and tempo_fits(a['bpm'], b['bpm'], spread, half_double)
                and energy_fits(a['energy'], b['energy'], direction))
    for step, (current, following) in enumerate(zip(order, order[1:])):
        here = records[current]
        assert mixes(here, records[following])
        if direction is None:
            # No dead end to avoid here: the nearest that mixes comes next.
            fitting = [r for p, r in records.items()
                       if p not in order[:step + 1] and mixes(here, r)]
            nearest = min(fitting, key=lambda r: _kivolt.embedding_distance(
                here['embedding'], r['embedding']))
            assert following == nearest['path']


def test_the_entries_give_duration_and_title(library):
    db, records = library
    found = entries(kivolt(db, 'playlist', '/music/track 001.flac', '-n',
                           str(LENGTH)))
    assert len(found) == LENGTH
    for seconds, title, path in found:
        record = records[path]
        assert seconds == round(record['duration_sec'])
        tags = record.get('tags')
        assert title == (f'{tags["artist"]} - {tags["title"]}' if tags
                         else os.path.basename(path))


@pytest.mark.parametrize('arguments, second', [
    ([], '/music/half.flac'),
    (['--no-half-double'], '/music/near.flac'),
])
def test_half_tempo_follows_when_allowed(tmp_path, arguments, second):
    base = np.full(_kivolt.EMBEDDING_DIM, 0.5)
    rows = [('seed', 128.0, 'A minor', 0.0), ('half', 64.5, 'A minor', 0.01),
            ('near', 126.0, 'E minor', 0.2), ('far', 127.0, 'D# minor', 0.01)]
    db = tmp_path / 'kivolt.db'
    store(db, [{'path': f'/music/{name}.flac', 'bpm': bpm,
                'key_estimate': key, 'energy': 0.5,
                'embedding': (base + offset).tolist()}
               for name, bpm, key, offset in rows])
    found = entries(kivolt(db, 'playlist', '/music/seed.flac', '-n', '2',
                           *arguments))
    assert [path for *_, path in found] == ['/music/seed.flac', second]


def test_a_short_playlist_says_so(tmp_path):
    db = tmp_path / 'kivolt.db'
    store(db, [{'path': f'/music/{i}.flac', 'bpm': 100.0 + 30 * i,
                'key_estimate': 'C major',
                'embedding': [0.5] * _kivolt.EMBEDDING_DIM}
               for i in range(3)])
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             'playlist', '/music/0.flac', '-n', '5'],
                            capture_output=True, text=True)
    assert result.returncode == 0
    assert entries(result.stdout)[0][2] == '/music/0.flac'
    assert len(entries(result.stdout)) == 1
    assert 'only 1 tracks mix' in result.stderr


def test_paths_a_playlist_cannot_hold_are_left_out_with_a_note(tmp_path):
    """A name that is not valid UTF-8, or holds a line break, has no
    spelling as an M3U8 entry; the rest of the playlist is still written,
    to standard output or a file."""
    odd = [os.fsdecode(b'/music/caf\xe9.flac'), '/music/two\nlines.flac']
    db = tmp_path / 'kivolt.db'
    store(db, [{'path': path, 'bpm': 120.0, 'key_estimate': 'C major',
                'embedding': [0.5 + 0.001 * i] * _kivolt.EMBEDDING_DIM}
               for i, path in enumerate(['/music/seed.flac', *odd,
                                         '/music/last.flac'])])
    out = tmp_path / 'list.m3u8'
    for output in ([], ['-o', str(out)]):
        result = subprocess.run(
            [sys.executable, '-m', 'kivolt', '--db', str(db), 'playlist',
             '/music/seed.flac', '-n', '4', *output], capture_output=True)
        assert result.returncode == 0, result.stderr
        text = out.read_text('utf-8') if output else result.stdout.decode()
        assert [path for *_, path in entries(text)] == [
            '/music/seed.flac', '/music/last.flac']
        assert result.stderr.count(b'left out') == 2
        assert b'caf\xe9.flac' in result.stderr
