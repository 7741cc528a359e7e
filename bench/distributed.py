"""A catalogue scan through a local Dask cluster against a local scan.

Run: .venv/bin/python bench/distributed.py

Writes 50 files of 30 s to 3 minutes (44.1 kHz WAV), then times
`kivolt scan` of them twice, in one run: locally, and with
`--scheduler local:2` (two single-threaded worker processes). Prints both
throughputs and their ratio (the cluster's overhead; at least 0.8 is the
goal on two cores).
"""
import pathlib
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

SR = 44100


def write(path, seconds, seed):
    rng = np.random.default_rng(seed)
    t = np.arange(int(SR * seconds)) / SR
    y = 0.2 * np.sin(2 * np.pi * (110 + seed) * t)
    y += 0.05 * rng.standard_normal(len(t)) * (np.sin(2 * np.pi * 2 * t) > 0.9)
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes((np.clip(y, -1, 1) * 32767).astype('<i2').tobytes())


def timed_scan(folder, db, *extra):
    start = time.perf_counter()
    subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db), 'scan',
                    str(folder), '--mode', 'playlist', *extra], check=True,
                   capture_output=True)
    return time.perf_counter() - start


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp) / 'music'
        folder.mkdir()
        for i in range(50):
            write(folder / f'{i:02d}.wav', 30 + (i * 37) % 150, i)
        local = timed_scan(folder, pathlib.Path(tmp) / 'local.db')
        cluster = timed_scan(folder, pathlib.Path(tmp) / 'cluster.db',
                             '--scheduler', 'local:2')
    print(f'local scan: {50 / local:.2f} files/s; local:2 cluster: '
          f'{50 / cluster:.2f} files/s')
    print(f'ratio cluster/local throughput = {local / cluster:.2f}')


if __name__ == '__main__':
    main()
