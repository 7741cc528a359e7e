"""`kivolt tag`: the catalogue's tempo, key and ReplayGain 2.0 values in the
files' own tags, read back by mutagen and by ffprobe, with the audio left
as it was, and files never left half written."""
import hashlib
import json
import os
import shutil
import subprocess
import sys

import mutagen
import numpy as np
import pytest
from mutagen.id3 import ID3, TXXX

from conftest import ffmpeg, kivolt, music_piece, write_wav16
from kivolt import cli
from kivolt.catalogue import Catalogue

# name, file, ffmpeg's encoding, the names the tempo and the key take in
# mutagen's and ffprobe's reading (None: ffprobe does not read it), and
# how the loudness is written.
FORMATS = [
    ('mp3', 'track.mp3', ['-c:a', 'libmp3lame'], 'tbpm', 'tbpm', 'tkey',
     'replaygain'),
    ('flac', 'track.flac', [], 'bpm', 'bpm', 'initialkey', 'replaygain'),
    ('vorbis', 'track.ogg', ['-c:a', 'libvorbis'], 'bpm', 'bpm',
     'initialkey', 'replaygain'),
    ('opus', 'track.opus', ['-c:a', 'libopus'], 'bpm', 'bpm', 'initialkey',
     'r128'),
    # FFmpeg writes the MP4 tempo atom but does not read it.
    ('m4a', 'track.m4a', ['-c:a', 'aac'], 'tmpo', None, 'initialkey',
     'replaygain'),
]
NAMES = [f[0] for f in FORMATS]
BY_NAME = {f[0]: f for f in FORMATS}


def initial_key(key):
    tonic, mode = key.split()
    return tonic + ('m' if mode == 'minor' else '')


def audio_hashes(path):
    """SHA-256 of the decoded audio and of the audio stream's packets."""
    def digest(*codec):
        return subprocess.run(
            ['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', str(path),
             '-map', '0:a', *codec, '-f', 'hash', '-hash', 'sha256', '-'],
            capture_output=True, text=True, check=True).stdout.strip()
    return digest(), digest('-c', 'copy')


def mutagen_tags(path):
    """{lower-case name: first value as text} of every tag mutagen reads:
    ID3 frames by identifier (TXXX by description), Vorbis comments by
    name, MP4 atoms by name (freeform atoms by their last part)."""
    audio = mutagen.File(path)
    found = {}
    if isinstance(audio.tags, ID3):
        for frame in audio.tags.values():
            name = frame.desc if frame.FrameID == 'TXXX' else frame.FrameID
            if hasattr(frame, 'text'):
                found.setdefault(name.lower(), str(frame.text[0]))
    elif isinstance(audio.tags, list):  # Vorbis comments: (name, value)
        for name, value in audio.tags:
            found.setdefault(name.lower(), value)
    else:
        for name, values in audio.tags.items():
            value = values[0]
            found[name.split(':')[-1].lower()] = (
                str(value) if isinstance(value, (int, str))
                else bytes(value).decode())
    return found


def ffprobe_tags(path):
    """{lower-case name: value} of the container's and the stream's tags."""
    probe = json.loads(subprocess.run(
        ['ffprobe', '-v', 'error', '-show_entries',
         'format_tags:stream_tags', '-of', 'json', str(path)],
        capture_output=True, text=True, check=True).stdout)
    found = {}
    for tags in [probe.get('format', {}).get('tags', {})] + [
            s.get('tags', {}) for s in probe.get('streams', [])]:
        found.update({name.lower(): value for name, value in tags.items()})
    return found


@pytest.fixture(scope='module')
def originals(tmp_path_factory):
    """The same tune in each format, with a title and an artist."""
    folder = tmp_path_factory.mktemp('originals')
    y = np.round(music_piece(4, 6) * 32767).astype(np.int16)
    write_wav16(folder / 'tune.wav', [y, np.roll(y, 200)], 44100)
    for _, name, codec, *_ in FORMATS:
        ffmpeg('-i', str(folder / 'tune.wav'), '-metadata', 'title=Tune',
               '-metadata', 'artist=Someone', *codec, str(folder / name))
    return folder


def catalogued(originals, folder):
    """Copies of the originals in `folder`, scanned with the loudness and
    the key; returns the catalogue. The library does not decode Opus, so
    the Opus copy's row is the FLAC copy's analysis of the same tune."""
    folder.mkdir()
    for _, name, *_ in FORMATS:
        shutil.copy2(originals / name, folder / name)
    db = folder.parent / f'{folder.name}.db'
    kivolt(db, 'scan', *[str(folder / f[1]) for f in FORMATS if f[0] != 'opus'],
           '--features', 'loudness,key')
    catalogue = Catalogue(str(db))
    _, _, options, record = catalogue.stored(str(folder / 'track.flac'))
    opus = folder / 'track.opus'
    catalogue.store(str(opus), opus.stat().st_size, opus.stat().st_mtime_ns,
                    options, {**record, 'path': str(opus)})
    catalogue.commit()
    catalogue.close()
    return db


def album_values(db, folder):
    """(gain, peak) that `kivolt stats --albums` gives the folder."""
    for line in kivolt(db, 'stats', '--albums').splitlines():
        fields = line.strip().split('\t')
        if fields[0] == str(folder):
            return float(fields[3]), float(fields[4])
    raise AssertionError('no album line')


def expected_tags(db, path, name):
    """{name as mutagen reads it: text} the catalogue gives a file."""
    _, _, _, bpm_name, _, key_name, style = BY_NAME[name]
    record = json.loads(kivolt(db, 'show', str(path)))
    album_gain, album_peak = album_values(db, path.parent)
    gain = record['replaygain2_track_gain_db']
    tags = {bpm_name: str(round(record['bpm'])),
            key_name: initial_key(record['key_estimate'])}
    if style == 'r128':
        tags['r128_track_gain'] = str(round((gain - 5) * 256))
        # stats prints the album gain to 0.01 dB, 2.56 steps of 1/256 dB.
        tags['r128_album_gain'] = pytest.approx((album_gain - 5) * 256,
                                                abs=1.3)
    else:
        tags['replaygain_track_gain'] = f'{gain:.2f} dB'
        tags['replaygain_track_peak'] = \
            f'{record["replaygain2_track_peak"]:.6f}'
        tags['replaygain_album_gain'] = f'{album_gain:.2f} dB'
        tags['replaygain_album_peak'] = f'{album_peak:.6f}'
    return tags


@pytest.fixture(scope='module')
def tagged(originals, tmp_path_factory):
    """A catalogued folder tagged twice, with the audio hashes and the
    files' bytes before, and the times after, the first run."""
    folder = tmp_path_factory.mktemp('tagged') / 'music'
    db = catalogued(originals, folder)
    before = {name: (audio_hashes(folder / file),
                     (folder / file).read_bytes())
              for name, file, *_ in FORMATS}
    first = kivolt(db, 'tag', str(folder))
    times = {file: (folder / file).stat().st_mtime_ns
             for _, file, *_ in FORMATS}
    second = kivolt(db, 'tag', str(folder))
    return folder, db, before, first, second, times


@pytest.mark.parametrize('name', NAMES)
def test_tags_read_back_by_mutagen_and_ffprobe(tagged, name):
    folder, db, *_ = tagged
    path = folder / BY_NAME[name][1]
    expected = expected_tags(db, path, name)
    by_mutagen = mutagen_tags(path)
    if 'r128_album_gain' in by_mutagen:
        by_mutagen['r128_album_gain'] = int(by_mutagen['r128_album_gain'])
    assert {k: by_mutagen.get(k) for k in expected} == expected
    # The file's other tags stay.
    assert (by_mutagen.get('title', by_mutagen.get('tit2', by_mutagen.get(
        '©nam')))) == 'Tune'
    ffprobe_name = BY_NAME[name][4]
    by_ffprobe = ffprobe_tags(path)
    if 'r128_album_gain' in by_ffprobe:
        by_ffprobe['r128_album_gain'] = int(by_ffprobe['r128_album_gain'])
    wanted = {(ffprobe_name if k == BY_NAME[name][3] else k): v
              for k, v in expected.items()}
    wanted.pop(None, None)
    assert {k: by_ffprobe.get(k) for k in wanted} == wanted
    assert (by_ffprobe['title'], by_ffprobe['artist']) == ('Tune', 'Someone')
    if name == 'opus':
        assert not any(k.startswith('replaygain') for k in by_ffprobe)


@pytest.mark.parametrize('name', NAMES)
def test_the_audio_is_untouched(tagged, name):
    folder, _, before, *_ = tagged
    path = folder / BY_NAME[name][1]
    hashes, data = before[name]
    assert path.read_bytes() != data
    assert audio_hashes(path) == hashes


def test_a_second_run_writes_nothing_and_a_scan_analyses_nothing(tagged):
    folder, db, _, first, second, times = tagged
    assert first.splitlines()[-1] == 'tagged 5, up to date 0, skipped 0'
    assert second.splitlines()[-1] == 'tagged 0, up to date 5, skipped 0'
    assert {f: (folder / f).stat().st_mtime_ns for f in times} == times
    # The rows carry the tagged files' sizes and times.
    assert kivolt(db, 'scan', *[str(folder / f) for f in times if
                                not f.endswith('.opus')],
                  '--features', 'loudness,key').startswith(
        'analysed 0, up to date 4')


def test_a_dry_run_changes_no_byte(originals, tmp_path):
    folder = tmp_path / 'music'
    db = catalogued(originals, folder)
    before = {f[1]: (folder / f[1]).read_bytes() for f in FORMATS}
    listed = kivolt(db, 'tag', '--dry-run')
    assert {f[1]: (folder / f[1]).read_bytes() for f in FORMATS} == before
    assert sorted(p for p in listed.splitlines() if p.startswith('/')) == \
        sorted(str(folder / f[1]) for f in FORMATS)
    assert '  TBPM: (none) -> ' in listed
    assert listed.splitlines()[-1] == 'would tag 5, up to date 0, skipped 0'
    assert sorted(p.name for p in folder.iterdir()) == sorted(
        f[1] for f in FORMATS)


def test_only_the_named_tags_change(originals, tmp_path):
    folder = tmp_path / 'music'
    db = catalogued(originals, folder)
    mp3 = folder / 'track.mp3'
    # Another tagger's lower-case description is replaced, not doubled.
    tags = ID3(mp3)
    tags.add(TXXX(encoding=3, desc='replaygain_track_gain', text=['-9 dB']))
    tags.add(TXXX(encoding=3, desc='MOOD', text=['calm']))
    tags.save(mp3)
    kivolt(db, 'scan', str(mp3), '--features', 'loudness,key')
    kivolt(db, 'tag', str(mp3), '--tags', 'key,replaygain', '--camelot')
    record = json.loads(kivolt(db, 'show', str(mp3)))
    tags = ID3(mp3)
    assert tags.getall('TBPM') == []
    assert tags['TKEY'].text == [record['key_estimate_camelot']]
    gains = [f for f in tags.getall('TXXX')
             if f.desc.lower() == 'replaygain_track_gain']
    assert [f.text for f in gains] == [
        [f'{record["replaygain2_track_gain_db"]:.2f} dB']]
    assert tags['TXXX:MOOD'].text == ['calm']
    assert tags['TIT2'].text == ['Tune']


def test_a_file_changed_since_its_scan_is_skipped(originals, tmp_path):
    folder = tmp_path / 'music'
    db = catalogued(originals, folder)
    flac = folder / 'track.flac'
    os.utime(flac, ns=(flac.stat().st_atime_ns, flac.stat().st_mtime_ns + 10**9))
    data = flac.read_bytes()
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             'tag', str(flac)], capture_output=True,
                            text=True)
    assert result.returncode == 0
    assert 'changed since its scan' in result.stderr
    assert result.stdout.splitlines()[-1] == \
        'tagged 0, up to date 0, skipped 1'
    assert flac.read_bytes() == data


def truncated_save(audio):
    """Stands for a write killed midway: half the copy, then the kill."""
    with open(audio.filename, 'r+b') as copy:
        copy.truncate(os.path.getsize(audio.filename) // 2)
    raise KeyboardInterrupt


def killed_rename(source, target):
    raise KeyboardInterrupt


@pytest.mark.parametrize('where, target, replacement', [
    ('during the write', 'kivolt.tag_formats.save', truncated_save),
    ('before the rename', 'os.replace', killed_rename),
])
@pytest.mark.parametrize('name', ['mp3', 'm4a'])
def test_a_killed_write_leaves_the_playable_original(
        originals, tmp_path, monkeypatch, where, target, replacement, name):
    folder = tmp_path / 'music'
    db = catalogued(originals, folder)
    path = folder / BY_NAME[name][1]
    data, hashes = path.read_bytes(), audio_hashes(path)
    monkeypatch.setattr(target, replacement)
    with pytest.raises(KeyboardInterrupt):
        cli.main(['--db', str(db), 'tag', str(path)])
    monkeypatch.undo()
    assert path.read_bytes() == data
    assert audio_hashes(path) == hashes
    assert sorted(p.name for p in folder.iterdir()) == sorted(
        f[1] for f in FORMATS)
    # The catalogue still holds the file as scanned, so a new run tags it.
    assert kivolt(db, 'tag', str(path)).splitlines()[-1] == \
        'tagged 1, up to date 0, skipped 0'
