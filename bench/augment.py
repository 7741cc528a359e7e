"""Decode-free augmentation against re-analysis, side by side.

Run: .venv/bin/python bench/augment.py

Makes 10 files of 3 minutes (44.1 kHz WAV), analyses them in compact mode
with the spectral means (the evidence key, mood and danceability need), then
times adding key, mood and danceability to 1,000 such cached records
decode-free, and re-analysing 10 of the files with those features through
the fallback. Prints records per second for both and their ratio (at least
100 is the goal).
"""
import pathlib
import tempfile
import time
import wave

import numpy as np

import _kivolt

SR = 44100
SECONDS = 180
FEATURES = ['key', 'mood', 'danceability']
EVIDENCE = ['mfcc', 'chroma', 'contrast', 'bandwidth', 'dissonance']


def write_track(path, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(SR * SECONDS) / SR
    root = 110 * 2 ** (seed / 12)
    y = 0.1 * sum(np.sin(2 * np.pi * root * r * t) for r in (1, 1.25, 1.5))
    y += 0.05 * rng.standard_normal(len(t)) * (np.sin(2 * np.pi * 2 * t) > 0.9)
    pcm = (np.clip(y, -1, 1) * 32767).astype('<i2')
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def main():
    with tempfile.TemporaryDirectory() as tmp:
        paths = [pathlib.Path(tmp) / f'{i}.wav' for i in range(10)]
        for i, path in enumerate(paths):
            write_track(path, i)
        cached = [_kivolt.analyze_file(str(p), features=EVIDENCE)
                  for p in paths]
        records = [cached[i % len(cached)] for i in range(1000)]
        start = time.perf_counter()
        for record in records:
            _kivolt.augment_analysis(record, FEATURES)
        decode_free = len(records) / (time.perf_counter() - start)
        blocked = [_kivolt.analyze_file(str(p)) for p in paths]
        start = time.perf_counter()
        for record, path in zip(blocked, paths):
            _kivolt.augment_analysis(record, FEATURES, audio_path=str(path))
        reanalysed = len(paths) / (time.perf_counter() - start)
    print(f'decode-free: {decode_free:.0f} records/s; re-analysis: '
          f'{reanalysed:.2f} records/s')
    print(f'ratio decode_free/reanalysis = {decode_free / reanalysed:.0f}')


if __name__ == '__main__':
    main()
