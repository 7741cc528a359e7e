"""`kivolt dupes` on copies of one recording as they turn up in real
libraries: re-encoded at a low bitrate, cut or padded at the start, played
softer. Run as a user would."""

import numpy as np
import pytest

from conftest import ffmpeg, kivolt, music_piece, write_wav16

PIECES = 8
SECONDS = 24
# name suffix -> ffmpeg options before and after the original's name that
# make the copy
COPIES = {
    '_64k.mp3': ([], ['-b:a', '64k']),
    '_cut5s.flac': (['-ss', '5'], []),
    '_cut0.3s.wav': (['-ss', '0.3'], []),
    '_silence2s.wav': ([], ['-af', 'adelay=2000:all=1']),
    '_minus6db.wav': ([], ['-af', 'volume=-6dB']),
}


@pytest.fixture(scope='module')
def library(tmp_path_factory):
    folder = tmp_path_factory.mktemp('dupes')
    for piece in range(PIECES):
        original = folder / f'piece{piece}.wav'
        y = np.round(music_piece(piece, SECONDS) * 32767).astype(np.int16)
        write_wav16(original, [y, y], 44100)
        for suffix, (before, after) in COPIES.items():
            ffmpeg(*before, '-i', str(original), *after,
                   str(folder / f'piece{piece}{suffix}'))
    db = folder / 'catalogue.db'
    kivolt(db, 'scan', folder, '--features', 'fingerprint')
    return folder, db


def groups(output):
    """The printed groups as lists of (path, duration, format, bitrate)."""
    return [[tuple(line.split('\t')) for line in block.splitlines()]
            for block in output.strip().split('\n\n') if block]


def test_every_copy_is_grouped_with_its_original_and_nothing_else(library):
    folder, db = library
    found = groups(kivolt(db, 'dupes'))
    expected = [sorted([str(folder / f'piece{p}.wav')]
                       + [str(folder / f'piece{p}{s}') for s in COPIES])
                for p in range(PIECES)]
    assert sorted(sorted(line[0] for line in g) for g in found) == expected


def test_groups_list_the_best_copy_first(library):
    folder, db = library
    for group in groups(kivolt(db, 'dupes')):
        paths = [line[0] for line in group]
        # The padded WAV is the longest lossless copy, the MP3 the only
        # lossy one.
        assert paths[0].endswith('_silence2s.wav')
        assert paths[-1].endswith('_64k.mp3')
        duration, fmt_bitrate = group[-1][1], group[-1][2]
        assert duration.endswith(' s') and abs(
            float(duration[:-2]) - SECONDS) < 0.2
        fmt, bitrate, unit = fmt_bitrate.split()
        assert (fmt, unit) == ('mp3', 'kbit/s')
        assert 60 <= int(bitrate) <= 70


def test_alignment_finds_the_cut(library):
    folder, _ = library
    import _kivolt
    from kivolt import chromaprint

    def words(name):
        samples, _ = _kivolt.load(str(folder / name),
                                  sr=chromaprint.SAMPLE_RATE)
        return chromaprint.words(samples)
    original = words('piece0.wav')
    errors, offset = chromaprint.best_alignment(original,
                                                words('piece0_cut5s.flac'))
    assert errors < 0.15
    assert abs(offset + 5.0) <= chromaprint.ITEM_SECONDS
    errors, _ = chromaprint.best_alignment(original, words('piece1.wav'))
    assert errors > 0.3


@pytest.mark.parametrize('seconds', [6, 1.5])
def test_identical_files_are_one_group_whatever_their_fingerprint(tmp_path,
                                                                  seconds):
    t = np.arange(int(seconds * 44100)) / 44100
    tone = np.round(8000 * np.sin(2 * np.pi * 440 * t)).astype(np.int16)
    names = ['tone.wav', 'copy of tone.wav', 'other.wav']
    write_wav16(tmp_path / names[0], [tone, tone], 44100)
    (tmp_path / names[1]).write_bytes((tmp_path / names[0]).read_bytes())
    other = np.round(8000 * np.sin(2 * np.pi * 587 * t)).astype(np.int16)
    write_wav16(tmp_path / names[2], [other, other], 44100)
    db = tmp_path / 'catalogue.db'
    kivolt(db, 'scan', tmp_path, '--features', 'fingerprint')
    found = groups(kivolt(db, 'dupes'))
    assert [sorted(line[0] for line in g) for g in found] == [
        sorted(str(tmp_path / n) for n in names[:2])]
