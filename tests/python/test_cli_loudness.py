"""EBU R128 and ReplayGain 2.0 values of `kivolt scan --features loudness`,
run as a user would, against the EBU test signals' expectations and
ffmpeg's ebur128 filter."""
import json
import math
import subprocess

import numpy as np
import pytest

from conftest import ffmpeg, kivolt, music_piece, write_wav16

RATE = 48000


def sine(dbfs, seconds, rate=RATE, freq=1000.0):
    t = np.arange(int(seconds * rate)) / rate
    return 10 ** (dbfs / 20) * np.sin(2 * np.pi * freq * t)


def write_stereo(path, left, right, rate=RATE):
    write_wav16(path, [np.round(np.asarray(c) * 32767).astype(np.int16)
                       for c in (left, right)], rate)


def music_like(seconds=8.0, rate=44100):
    """Chords with different voices left and right and a louder second
    half, so that gating and the channel sum both matter."""
    t = np.arange(int(seconds * rate)) / rate
    envelope = np.where(t < seconds / 2, 0.15, 0.45)
    left = sum(np.sin(2 * np.pi * f * t) for f in (110, 220, 330, 5000))
    right = sum(np.sin(2 * np.pi * f * t) for f in (165, 277, 440))
    clicks = (np.sin(2 * np.pi * 3 * t) > 0.99) * np.sin(2 * np.pi * 2500 * t)
    return [envelope * left / 4 + 0.2 * clicks, envelope * right / 3]


@pytest.fixture(scope='module')
def catalogue(tmp_path_factory):
    folder = tmp_path_factory.mktemp('loudness')
    tone = sine(-23, 20)
    write_stereo(folder / 'sine_-23.wav', tone, tone)
    steps = np.concatenate([sine(-20, 20), sine(-30, 20)])
    write_stereo(folder / 'steps_-20_-30.wav', steps, steps)
    write_stereo(folder / 'music.wav', *music_like(), rate=44100)
    # A tune that grows louder, at two rates and in lossy and lossless
    # formats, and a file shorter than two short-term windows.
    y = music_piece(5, 40) * np.linspace(0.3, 1.0, 40 * 44100)
    write_stereo(folder / 'piece.wav', y, np.roll(y, 300), rate=44100)
    ffmpeg('-i', str(folder / 'piece.wav'), str(folder / 'piece.flac'))
    ffmpeg('-i', str(folder / 'piece.wav'), '-ar', '48000',
           str(folder / 'piece.mp3'))
    (folder / 'piece.wav').unlink()
    short = music_piece(6, 5.5, rate=48000)
    write_stereo(folder / 'short_5.5s.wav', short, 0.5 * short)
    album = folder / 'album'
    album.mkdir()
    for level in (-23, -33):
        tone = sine(level, 10)
        write_stereo(album / f'{level}.wav', tone, tone)
    db = folder / 'kivolt.db'
    kivolt(db, 'scan', str(folder), '--features', 'loudness')
    return folder, db


def stored(catalogue, name):
    folder, db = catalogue
    return json.loads(kivolt(db, 'show', str(folder / name)))


def test_sine_at_minus_23_dbfs_reads_minus_23_lufs(catalogue):
    record = stored(catalogue, 'sine_-23.wav')
    assert record['r128_integrated_lufs'] == pytest.approx(-23.0, abs=0.1)
    assert record['replaygain2_track_gain_db'] == pytest.approx(
        -18.0 - record['r128_integrated_lufs'])
    assert -23.4 <= record['r128_true_peak_dbtp'] <= -22.8
    assert record['replaygain2_track_peak'] == pytest.approx(
        10 ** (-23 / 20), rel=1e-3)
    # The record's own ungated mono-mix loudness stays beside it.
    assert record['loudness_lufs'] != record['r128_integrated_lufs']


def test_loudness_range_of_a_10_lu_step(catalogue):
    record = stored(catalogue, 'steps_-20_-30.wav')
    assert record['r128_loudness_range_lu'] == pytest.approx(10.0, abs=1.0)


def ffmpeg_r128(path, folder):
    """(integrated LUFS, LRA, true peak dBTP) of ffmpeg's ebur128 filter,
    read from its last frame's metadata (three decimals, where its summary
    prints one)."""
    meta = folder / (path.name + '.r128.txt')
    ffmpeg('-i', str(path), '-af', 'ebur128=peak=true:metadata=1,'
           f'ametadata=mode=print:file={meta}', '-f', 'null', '-')
    values = {}
    for line in meta.read_text().splitlines():
        key, _, value = line.partition('=')
        values[key] = value
    return (float(values['lavfi.r128.I']), float(values['lavfi.r128.LRA']),
            20 * math.log10(float(values['lavfi.r128.true_peak'])))


@pytest.mark.parametrize('name', ['music.wav', 'piece.flac', 'piece.mp3',
                                  'short_5.5s.wav', 'steps_-20_-30.wav'])
def test_values_agree_with_ffmpeg(catalogue, name):
    folder, _ = catalogue
    record = stored(catalogue, name)
    integrated, loudness_range, true_peak = ffmpeg_r128(folder / name, folder)
    assert record['r128_integrated_lufs'] == pytest.approx(integrated,
                                                           abs=0.1)
    assert record['r128_loudness_range_lu'] == pytest.approx(loudness_range,
                                                             abs=1.0)
    assert record['r128_true_peak_dbtp'] == pytest.approx(true_peak, abs=0.3)


def test_album_gain_per_folder(catalogue):
    folder, db = catalogue
    lines = kivolt(db, 'stats', '--albums').splitlines()
    album = [line for line in lines if line.strip().startswith(
        str(folder / 'album') + '\t')]
    assert len(album) == 1
    _, tracks, loudness, gain, peak = album[0].strip().split('\t')
    # Equal durations: the energy mean of -23 and -33 LUFS.
    expected = -23 + 10 * math.log10((1 + 0.1) / 2)
    assert int(tracks) == 2
    assert float(loudness) == pytest.approx(expected, abs=0.1)
    assert float(gain) == pytest.approx(-18 - expected, abs=0.1)
    assert float(peak) == pytest.approx(10 ** (-23 / 20), rel=1e-3)


def test_augmenting_adds_the_reference_values(catalogue, tmp_path):
    folder, _ = catalogue
    db = tmp_path / 'augment.db'
    track = str(folder / 'album' / '-23.wav')
    kivolt(db, 'scan', track)
    assert 'r128_integrated_lufs' not in json.loads(kivolt(db, 'show', track))
    kivolt(db, 'scan', track, '--features', 'loudness', '--augment')
    record = json.loads(kivolt(db, 'show', track))
    assert record['r128_integrated_lufs'] == pytest.approx(-23.0, abs=0.1)
