"""Decoding and analysis cost of a 3-minute track, side by side.

Run: .venv/bin/python bench/analyze.py

Synthesises 3 minutes of 44.1 kHz stereo music, encodes it as MP3 and FLAC
with the ffmpeg command, and times in one run: decoding alone with the
ffmpeg command to raw float32, _kivolt.load at 22050 Hz, and
_kivolt.analyze_file in modes compact, playlist and full,
_kivolt.analyze_aggression_file, and the key and chord estimates
(kivolt.estimate_key and kivolt.estimate_chords, one after the other, on the
signal _kivolt.load gives, each time on a signal new to them). The last
lines are the cost of the playlist analysis of the MP3 relative to its
compact analysis (at most 1.3 is the goal), of the playlist and full
analyses relative to the ffmpeg decode (playlist: at most 1.8, full: at
most 3), of its aggression analysis relative to its playlist analysis (at
most 1), and of both estimates together relative to its playlist analysis
(at most 0.25).
"""
import pathlib
import subprocess
import tempfile

import numpy as np

import _kivolt
import kivolt
from common import best_time, ffmpeg, write_wav16

SR = 44100
SECONDS = 180
REPEATS = 3


def synthetic_music():
    t = np.arange(SR * SECONDS) / SR
    rng = np.random.default_rng(0)
    left = sum(np.sin(2 * np.pi * f * t) for f in (110.0, 220.0, 277.18))
    right = sum(np.sin(2 * np.pi * f * t) for f in (164.81, 329.63))
    beats = _kivolt.clicks(times=np.arange(0.2, SECONDS, 0.5), sr=SR,
                           length=len(t), click_duration=0.03)
    noise = 0.02 * rng.standard_normal(len(t))
    stereo = np.stack([0.1 * left + beats + noise, 0.1 * right + beats + noise])
    return np.clip(stereo, -1, 1)


def signal_variants(y, count):
    """count copies of y that differ in one sample's last bit, one per
    call: the estimates keep the frames of the most recent signal, and each
    timed call must compute them as the first call on a new signal does."""
    variants = [y.copy() for _ in range(count)]
    for k, variant in enumerate(variants):
        variant[k] = np.nextafter(variant[k], np.float32(1))
    return iter(variants)


def estimate_both(y, sr):
    return kivolt.estimate_key(y, sr=sr), kivolt.estimate_chords(y, sr=sr)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        wav = folder / 'music.wav'
        write_wav16(wav, synthetic_music() * 32767, SR)
        for name in ('music.mp3', 'music.flac'):
            ffmpeg('-i', str(wav), str(folder / name))
        ratio = full_ratio = aggression_ratio = compact_ratio = None
        estimates_ratio = None
        for name in ('music.mp3', 'music.flac'):
            path = str(folder / name)
            decode = best_time(lambda: subprocess.run(
                ['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', path,
                 '-f', 'f32le', '-'], check=True, stdout=subprocess.DEVNULL))
            load = best_time(lambda: _kivolt.load(path))
            compact = best_time(lambda: _kivolt.analyze_file(path))
            playlist = best_time(
                lambda: _kivolt.analyze_file(path, mode='playlist'))
            full = best_time(lambda: _kivolt.analyze_file(path, mode='full'))
            aggression = best_time(
                lambda: _kivolt.analyze_aggression_file(path))
            y, sr = _kivolt.load(path)
            signals = signal_variants(y, 1 + REPEATS)
            estimates = best_time(lambda: estimate_both(next(signals), sr),
                                  repeats=REPEATS)
            print(f'{name}: ffmpeg decode {decode * 1e3:.0f} ms, load '
                  f'{load * 1e3:.0f} ms, analyze compact {compact * 1e3:.0f} ms'
                  f', analyze playlist {playlist * 1e3:.0f} ms, full '
                  f'{full * 1e3:.0f} ms, aggression {aggression * 1e3:.0f} ms'
                  f', key and chord estimates {estimates * 1e3:.0f} ms')
            if ratio is None:
                compact_ratio = playlist / compact
                ratio = playlist / decode
                full_ratio = full / decode
                aggression_ratio = aggression / playlist
                estimates_ratio = estimates / playlist
        print(f'ratio analyze_playlist/analyze_compact = {compact_ratio:.2f}')
        print(f'ratio analyze_playlist/ffmpeg_decode = {ratio:.2f}')
        print(f'ratio analyze_full/ffmpeg_decode = {full_ratio:.2f}')
        print(f'ratio aggression/analyze_playlist = {aggression_ratio:.2f}')
        print('ratio key_and_chord_estimates/analyze_playlist = '
              f'{estimates_ratio:.2f}')


if __name__ == '__main__':
    main()
