"""What the benchmarks share: the timing rule, and the tests' signal and file
fixtures (synthesised tunes, WAV writing, the ffmpeg command), so that a
benchmark measures the same material the tests check."""
import pathlib
import sys
import time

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
