"""What the benchmarks share: the timing rule, and the tests' signal and file
fixtures (synthesised tunes, WAV writing, the ffmpeg command), so that a
benchmark measures the same material the tests check."""
import pathlib
import subprocess
import sys
import time

import numpy as np

import kivolt

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent
                       / 'tests' / 'python'))
from conftest import ffmpeg, music_piece, write_wav16  # noqa: E402,F401


def best_time(function, *args, repeats=3):
    """The shortest of `repeats` timed calls of function(*args), after one
    call that warms caches and plans up."""
    function(*args)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function(*args)
        times.append(time.perf_counter() - start)
    return min(times)


def ffmpeg_decode(path):
    """The file at `path` decoded at its own rate to mono float32 by the
    ffmpeg command, as a user would run it (its start-up included)."""
    raw = subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-i',
                          str(path), '-ac', '1', '-f', 'f32le', '-'],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype='<f4')


def kivolt_decode(path):
    """The same by kivolt.load."""
    return kivolt.load(str(path), sr=0)[0]
