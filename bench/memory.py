"""Peak memory of loading and analysing long files.

Run: .venv/bin/python bench/memory.py

Synthesises 30 seconds of 44.1 kHz stereo music, loops it with the ffmpeg
command into a 10-minute and a 60-minute MP3, and runs, each in a fresh
child process, _kivolt.load(path) and
_kivolt.analyze_file(path, mode="playlist"), and the playlist analysis
with features=["loudness"], whose loudness measures read the whole signal.
Each child reports its peak
resident set (VmHWM) and the peak of an idle child that only imported the
module is printed for reference. The last lines give the growth of each
peak per second of audio between the two lengths, and whether the goals
hold: the 60-minute playlist analysis peaks under 600 MB and grows by less
than 150 kB per second of audio.

Then `kivolt scan` of a 20-minute stereo FLAC, in a fresh child each, with
and without `--features loudness` (the EBU R128 measurement of the file's
own channels streams through native code): the goal is a peak with the
loudness at most 1.2 times the peak without.
"""
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

import _kivolt
from common import ffmpeg, write_wav16

SR = 44100
PIECE_SECONDS = 30
LENGTHS_MINUTES = (10, 60)
PEAK_GOAL_MB = 600.0
GROWTH_GOAL_KB_PER_SECOND = 150.0
SCAN_MINUTES = 20
SCAN_RATIO_GOAL = 1.2

CALLS = {
    'idle': 'None',
    'load': '_kivolt.load(path)',
    'analyze playlist': '_kivolt.analyze_file(path, mode="playlist")',
    'analyze loudness':
        '_kivolt.analyze_file(path, mode="playlist", features=["loudness"])',
}

CHILD = """
import sys
import _kivolt
path = sys.argv[1]
{call}
for line in open('/proc/self/status'):
    if line.startswith('VmHWM:'):
        print(int(line.split()[1]))
"""


def synthetic_piece():
    """Chords, a bass line, clicks on the beat and a little noise."""
    n = SR * PIECE_SECONDS
    t = np.arange(n) / SR
    rng = np.random.default_rng(0)
    chords = ((220.0, 277.18, 329.63), (196.0, 246.94, 293.66),
              (174.61, 220.0, 261.63), (164.81, 207.65, 246.94))
    bar = 2 * SR
    left = np.zeros(n)
    right = np.zeros(n)
    for start in range(0, n, bar):
        chord = chords[(start // bar) % len(chords)]
        span = slice(start, min(n, start + bar))
        for k, f in enumerate(chord):
            tone = np.sin(2 * np.pi * f * t[span])
            (left if k % 2 == 0 else right)[span] += 0.08 * tone
        bass = np.sin(2 * np.pi * chord[0] / 2 * t[span])
        left[span] += 0.1 * bass
        right[span] += 0.1 * bass
    beats = _kivolt.clicks(times=np.arange(0.1, PIECE_SECONDS, 0.5), sr=SR,
                           length=n, click_duration=0.03)
    noise = 0.02 * rng.standard_normal(n)
    return np.clip(np.stack([left + beats + noise, right + beats + noise]),
                   -1, 1)


def make_files(folder):
    piece = folder / 'piece.wav'
    write_wav16(piece, synthetic_piece() * 32767, SR)
    files = {}
    for minutes in LENGTHS_MINUTES:
        path = folder / f'music_{minutes}min.mp3'
        loops = minutes * 60 // PIECE_SECONDS - 1
        ffmpeg('-stream_loop', str(loops), '-i', str(piece), '-b:a', '192k',
               str(path))
        files[minutes] = str(path)
    return files


def scan_call(folder, *features):
    """A scan of `path` into a new catalogue in `folder`."""
    db = folder / f'scan{len(features)}.db'
    return (f'from kivolt.cli import main; '
            f'main(["--db", "{db}", "scan", path, *{list(features)!r}])')


def scan_peaks(folder):
    """Peak memory (kB) of scans of a SCAN_MINUTES stereo FLAC without and
    with the loudness feature."""
    piece = folder / 'piece.wav'
    if not piece.exists():
        write_wav16(piece, synthetic_piece() * 32767, SR)
    path = folder / f'music_{SCAN_MINUTES}min.flac'
    ffmpeg('-stream_loop', str(SCAN_MINUTES * 60 // PIECE_SECONDS - 1), '-i',
           str(piece), str(path))
    return (peak_kb(scan_call(folder), str(path)),
            peak_kb(scan_call(folder, '--features', 'loudness'), str(path)))


def peak_kb(call, path):
    out = subprocess.run(
        [sys.executable, '-c', CHILD.format(call=call), path],
        check=True, capture_output=True, text=True).stdout
    return int(out.split()[-1])


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        plain, loudness = scan_peaks(folder)
        files = make_files(folder)
        peaks = {}
        for name, call in CALLS.items():
            for minutes, path in files.items():
                peaks[name, minutes] = peak_kb(call, path)
                print(f'{name:17s} {minutes:3d} min: peak '
                      f'{peaks[name, minutes] / 1024:7.1f} MB')
    short, long = LENGTHS_MINUTES
    extra_seconds = (long - short) * 60
    growth = {}
    for name in CALLS:
        growth[name] = (peaks[name, long] - peaks[name, short]) / extra_seconds
        print(f'{name:17s} growth {growth[name]:6.1f} kB per second of audio')
    ratio = loudness / plain
    print(f'scan {SCAN_MINUTES} min FLAC: peak {plain / 1024:.1f} MB, with '
          f'--features loudness {loudness / 1024:.1f} MB')
    print(f'goal: scan peak ratio with loudness {ratio:.2f} <= '
          f'{SCAN_RATIO_GOAL}: {"pass" if ratio <= SCAN_RATIO_GOAL else "FAIL"}')
    analysis_peak = peaks['analyze playlist', long] / 1024
    print(f'goal: 60-minute playlist analysis peak {analysis_peak:.1f} MB '
          f'< {PEAK_GOAL_MB:.0f} MB: '
          f'{"pass" if analysis_peak < PEAK_GOAL_MB else "FAIL"}')
    analysis_growth = growth['analyze playlist']
    print(f'goal: playlist analysis growth {analysis_growth:.1f} kB/s < '
          f'{GROWTH_GOAL_KB_PER_SECOND:.0f} kB/s: '
          f'{"pass" if analysis_growth < GROWTH_GOAL_KB_PER_SECOND else "FAIL"}')


if __name__ == '__main__':
    main()
