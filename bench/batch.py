"""A library scan against merely decoding the same files.

Run: .venv/bin/python bench/batch.py

Makes 50 three-minute files of synthesised music in five formats (MP3,
FLAC, Ogg Vorbis, AAC, WAV) and, in one run, analyses them with
_kivolt.analyze_batch in playlist mode and decodes them with the ffmpeg
command, two processes at a time (one per core of the machine this was
written for); each the shortest of three runs after a warm-up, the two
alternating. Prints audio-hours per hour of each, the cores the batch kept
busy, and as the last line the batch's throughput over the decoding's.
"""
import pathlib
import subprocess
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import _kivolt

from common import ffmpeg, music_piece, write_wav16

FILES = 50
SECONDS = 180
RATE = 44100
TUNES = 5
FORMATS = ['mp3', 'flac', 'ogg', 'm4a', 'wav']
DECODERS = 2
REPEATS = 3


def library(folder):
    tunes = [np.round(music_piece(n, SECONDS, RATE) * 32767).astype(np.int16)
             for n in range(TUNES)]
    sources = []
    for n, tune in enumerate(tunes):
        wav = folder / f'tune{n}.wav'
        write_wav16(wav, [tune, tune], RATE)
        sources.append(wav)
    paths = []
    for i in range(FILES):
        path = folder / f'{i:02}.{FORMATS[i % len(FORMATS)]}'
        ffmpeg('-i', str(sources[i % TUNES]), str(path))
        paths.append(str(path))
    return paths


def decode(path):
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', path,
                    '-f', 'f32le', '-'], stdout=subprocess.DEVNULL,
                   check=True)


def decode_all(paths):
    with ThreadPoolExecutor(max_workers=DECODERS) as pool:
        list(pool.map(decode, paths))


def analyse_all(paths):
    records = _kivolt.analyze_batch(paths, mode='playlist')
    assert all('error' not in r for r in records)


def timed(function, *args):
    """Wall and CPU seconds of one call."""
    wall, cpu = time.perf_counter(), time.process_time()
    function(*args)
    return time.perf_counter() - wall, time.process_time() - cpu


def main():
    with tempfile.TemporaryDirectory() as tmp:
        paths = library(pathlib.Path(tmp))
        hours = FILES * SECONDS / 3600
        # The shortest of REPEATS runs of each after one that warms the
        # caches up, the two alternating so that both meet the same machine.
        decodings, batches = [], []
        for run in range(REPEATS + 1):
            decoding, batch = timed(decode_all, paths), timed(analyse_all, paths)
            if run > 0:
                decodings.append(decoding[0])
                batches.append(batch)
        decoding = min(decodings)
        wall, cpu = min(batches)
    decode_rate, batch_rate = hours * 3600 / decoding, hours * 3600 / wall
    print(f'ffmpeg decode, {DECODERS} processes: {decoding:.1f} s, '
          f'{decode_rate:.0f} audio-hours per hour')
    print(f'analyze_batch playlist: {wall:.1f} s, {batch_rate:.0f} '
          f'audio-hours per hour, cores busy {cpu / wall:.2f}')
    print(f'ratio analyze_batch/decode throughput = '
          f'{batch_rate / decode_rate:.2f}')


if __name__ == '__main__':
    main()
