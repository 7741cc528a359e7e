"""The project's main job: analyses a few demo tracks and prints, per track,
its duration, tempo, loudness and the time the analysis took.

The tracks are synthesised on first run (a chord with clicks on the beat at
known tempi) and encoded with the ffmpeg command into samples/, which git
ignores.
"""
import pathlib
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

import _kivolt

SAMPLES = pathlib.Path(__file__).resolve().parent.parent / 'samples'
SR = 44100
# (file name, tempo in BPM, chord root in Hz, seconds)
DEMO_TRACKS = [
    ('demo_090bpm.mp3', 90.0, 196.0, 20.0),
    ('demo_120bpm.flac', 120.0, 220.0, 20.0),
    ('demo_128bpm.m4a', 128.0, 261.63, 20.0),
    ('demo_140bpm.ogg', 140.0, 174.61, 20.0),
]


def synthesise(bpm, root, seconds):
    t = np.arange(int(SR * seconds)) / SR
    chord = sum(np.sin(2 * np.pi * root * ratio * t)
                for ratio in (1.0, 1.25, 1.5))
    y = (0.08 * chord).astype(np.float32)
    return y + 0.8 * _kivolt.clicks(times=np.arange(0.25, seconds, 60 / bpm),
                                    sr=SR, length=len(y), click_duration=0.03)


def write_track(path, bpm, root, seconds):
    samples = np.clip(synthesise(bpm, root, seconds), -1, 1)
    with tempfile.TemporaryDirectory() as tmp:
        wav = pathlib.Path(tmp) / 'track.wav'
        with wave.open(str(wav), 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes((samples * 32767).astype('<i2').tobytes())
        subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y',
                        '-i', str(wav), '-metadata', f'title=Demo {bpm:g} BPM',
                        str(path)], check=True)


def main():
    SAMPLES.mkdir(exist_ok=True)
    print(f'_kivolt {_kivolt.__version__}')
    print(f'{"track":<20} {"duration":>9} {"tempo":>9} {"loudness":>10} '
          f'{"analysis":>9}')
    for name, bpm, root, seconds in DEMO_TRACKS:
        path = SAMPLES / name
        if not path.exists():
            write_track(path, bpm, root, seconds)
        start = time.perf_counter()
        record = _kivolt.analyze_file(str(path), mode='playlist',
                                      features=['loudness', 'tags'])
        elapsed = time.perf_counter() - start
        print(f'{name:<20} {record["duration_sec"]:>8.1f}s '
              f'{record["bpm"]:>5.1f} BPM {record["loudness_lufs"]:>5.1f} LUFS '
              f'{elapsed * 1000:>6.0f} ms')
    return 0


if __name__ == '__main__':
    sys.exit(main())
