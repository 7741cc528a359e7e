"""How many cores `kivolt scan` keeps busy on a library of mixed lengths,
and what the EBU R128 loudness and the fingerprints add to a scan.

Run: .venv/bin/python bench/scan.py [--files N] [--rounds R]

Makes N (default 200) files of 5 to 90 seconds in five formats (WAV, FLAC,
MP3, Ogg Vorbis, AAC), scans them with the command as a user runs it
(compact mode, one file in flight per core), then scans them again into a
fresh catalogue with `--features loudness,fingerprint`, the two taking
turns for R rounds (default 5). Prints each scan's fastest wall time, the
CPU time of the scan process and the number of cores kept busy, and as the
last line the second scan's wall time as a multiple of the first's (the
goal is at most 1.3).
"""
import argparse
import pathlib
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

from common import ffmpeg, music_piece, write_wav16

TUNES = 8
RATE = 44100
FORMATS = ['wav', 'flac', 'mp3', 'ogg', 'm4a']
SCANS = [('compact', []),
         ('compact --features loudness,fingerprint',
          ['--features', 'loudness,fingerprint'])]


def library(folder, rng, files):
    tunes = [np.round(music_piece(n, 90, RATE) * 32767).astype(np.int16)
             for n in range(TUNES)]
    seconds = 0.0
    for i in range(files):
        length = rng.uniform(5, 90)
        seconds += length
        samples = tunes[i % TUNES][:int(length * RATE)]
        wav = folder / f'{i:03}.wav'
        write_wav16(wav, [samples, samples], RATE)
        if FORMATS[i % len(FORMATS)] != 'wav':
            ffmpeg('-i', str(wav), str(wav.with_suffix(
                '.' + FORMATS[i % len(FORMATS)])))
            wav.unlink()
    return seconds


def timed_scan(folder, db, options):
    """(wall, cpu) seconds of one scan of `folder` into `db`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db), 'scan',
                    str(folder), *options],
                   check=True, stderr=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime
                  + after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--files', type=int, default=200)
    parser.add_argument('--rounds', type=int, default=5)
    arguments = parser.parse_args()
    files, rounds = arguments.files, arguments.rounds
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp) / 'music'
        folder.mkdir()
        seconds = library(folder, np.random.default_rng(3), files)
        print(f'{files} files, {seconds / 60:.0f} min of audio')
        best = [None] * len(SCANS)
        # The scans take turns, each into a fresh catalogue, so that a
        # change in the machine's load falls on both alike; each keeps its
        # fastest round.
        for round_number in range(rounds):
            for i, (name, options) in enumerate(SCANS):
                db = pathlib.Path(tmp) / f'{round_number}-{i}.db'
                wall, cpu = timed_scan(folder, db, options)
                if best[i] is None or wall < best[i][0]:
                    best[i] = (wall, cpu)
        for (name, _), (wall, cpu) in zip(SCANS, best):
            print(f'{name}: wall {wall:.1f} s, cpu {cpu:.1f} s, '
                  f'{seconds / wall:.0f}x real time, cores busy '
                  f'{cpu / wall:.2f}')
        walls = [wall for wall, _ in best]
    print(f'loudness,fingerprint scan / plain scan = '
          f'{walls[1] / walls[0]:.2f}')


if __name__ == '__main__':
    main()
