"""Batch analysis against a plain loop, and how many cores it keeps busy.

Run: .venv/bin/python bench/batch.py

Analyses 16 copies of a 1-minute track with _kivolt.analyze_batch and with a
Python loop of _kivolt.analyze_file in one run, and prints the wall time,
the process CPU time, their ratio for the batch (the number of cores kept
busy) and the speed-up over the loop; the cores-busy figure is the last line.
"""
import pathlib
import subprocess
import tempfile
import time
import wave

import numpy as np

import _kivolt

SR = 44100
COPIES = 16


def one_minute_track(path):
    t = np.arange(SR * 60) / SR
    rng = np.random.default_rng(0)
    y = 0.1 * sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.18, 329.63))
    y = y + 0.02 * rng.standard_normal(len(t))
    y = y + _kivolt.clicks(times=np.arange(0.2, 60, 0.5), sr=SR, length=len(t),
                           click_duration=0.03)
    with tempfile.TemporaryDirectory() as tmp:
        wav = pathlib.Path(tmp) / 'track.wav'
        with wave.open(str(wav), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes((np.clip(y, -1, 1) * 32767).astype('<i2').tobytes())
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i',
                        str(wav), str(path)], check=True)


def timed(function):
    wall, cpu = time.perf_counter(), time.process_time()
    function()
    return time.perf_counter() - wall, time.process_time() - cpu


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        first = folder / 'track00.mp3'
        one_minute_track(first)
        paths = [str(first)]
        for i in range(1, COPIES):
            copy = folder / f'track{i:02}.mp3'
            copy.write_bytes(first.read_bytes())
            paths.append(str(copy))
        loop_wall, loop_cpu = timed(
            lambda: [_kivolt.analyze_file(p, mode='playlist') for p in paths])
        batch_wall, batch_cpu = timed(
            lambda: _kivolt.analyze_batch(paths, mode='playlist'))
    print(f'loop:  wall {loop_wall:.2f} s, cpu {loop_cpu:.2f} s')
    print(f'batch: wall {batch_wall:.2f} s, cpu {batch_cpu:.2f} s')
    print(f'speed-up over the loop = {loop_wall / batch_wall:.2f}')
    print(f'cores busy = {batch_cpu / batch_wall:.2f}')


if __name__ == '__main__':
    main()
