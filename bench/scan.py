"""How many cores `kivolt scan` keeps busy on a library of mixed lengths.

Run: .venv/bin/python bench/scan.py

Makes 200 files of 5 to 90 seconds in five formats (WAV, FLAC, MP3, Ogg
Vorbis, AAC), scans them with the command as a user runs it (compact mode,
one file in flight per core), and prints the wall time, the CPU time of the
scan process and their ratio, the number of cores kept busy, as the last
line.
"""
import pathlib
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np

from common import ffmpeg, music_piece, write_wav16

FILES = 200
TUNES = 8
RATE = 44100
FORMATS = ['wav', 'flac', 'mp3', 'ogg', 'm4a']


def library(folder, rng):
    tunes = [np.round(music_piece(n, 90, RATE) * 32767).astype(np.int16)
             for n in range(TUNES)]
    seconds = 0.0
    for i in range(FILES):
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


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        seconds = library(folder, np.random.default_rng(3))
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run([sys.executable, '-m', 'kivolt', '--db',
                        str(folder / 'catalogue.db'), 'scan', str(folder)],
                       check=True, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime
           + after.ru_stime - before.ru_stime)
    print(f'{FILES} files, {seconds / 60:.0f} min of audio: wall '
          f'{wall:.1f} s, cpu {cpu:.1f} s, {seconds / wall:.0f}x real time')
    print(f'cores busy = {cpu / wall:.2f}')


if __name__ == '__main__':
    main()
