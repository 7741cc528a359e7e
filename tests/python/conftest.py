"""Shared fixtures: audio files encoded with the ffmpeg command."""
import subprocess
import sys
import textwrap
import wave

import numpy as np
import pytest


def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', *args],
                   check=True)


def sine_source(seconds, rate, freq=440.0):
    return ['-f', 'lavfi', '-i',
            f'sine=frequency={freq}:duration={seconds}:sample_rate={rate}']


def write_wav16(path, channels_by_row, rate):
    """Writes int16 PCM; channels_by_row is (channels, frames) of int16."""
    data = np.asarray(channels_by_row, dtype='<i2').T.copy()
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(data.shape[1])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def run_in_child(code, address_space=None):
    """Runs `code` after `import _kivolt` in a fresh interpreter, so that a
    crash fails one test instead of ending the run; the address space is
    limited (bytes) before the import when given."""
    limit = '' if address_space is None else (
        'import resource\n'
        f'resource.setrlimit(resource.RLIMIT_AS, ({address_space}, '
        f'{address_space}))\n')
    script = limit + 'import _kivolt\n' + textwrap.dedent(code)
    return subprocess.run([sys.executable, '-c', script], capture_output=True,
                          text=True, timeout=120)


def kivolt(db, *args):
    """Runs the command line on the catalogue `db`; its standard output."""
    result = subprocess.run([sys.executable, '-m', 'kivolt', '--db', str(db),
                             *args], capture_output=True, text=True,
                            check=False)
    assert result.returncode == 0, result.stderr
    return result.stdout


@pytest.fixture(scope='session')
def audio_dir(tmp_path_factory):
    return tmp_path_factory.mktemp('audio')


@pytest.fixture(scope='session')
def stereo_wav(audio_dir):
    """3.5 s of 44.1 kHz stereo with different left and right channels."""
    rng = np.random.default_rng(7)
    channels = rng.integers(-20000, 20000, size=(2, 154350), dtype=np.int16)
    path = audio_dir / 'stereo.wav'
    write_wav16(path, channels, 44100)
    return path, channels


def music_piece(seed, seconds, rate=44100):
    """A tune for fingerprinting: a seeded melody of decaying notes with a
    harmonic, a chord every four beats and a noise burst on each beat, at a
    seeded tempo and key, so that different seeds sound different."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * rate)) / rate
    y = np.zeros_like(t)
    beat = 60 / rng.uniform(80, 150)
    root = rng.integers(0, 12)
    for k in range(int(seconds / beat) + 1):
        start = int(k * beat * rate)
        if start >= len(t):
            break
        note = t[start:start + int(beat * rate)] - t[start]
        f = 220 * 2 ** ((root + rng.choice([0, 2, 4, 5, 7, 9, 11, 12])) / 12)
        y[start:start + len(note)] += 0.25 * np.exp(-3 * note) * (
            np.sin(2 * np.pi * f * note) + 0.4 * np.sin(4 * np.pi * f * note))
        if k % 4 == 0:
            chord = 110 * 2 ** ((root + rng.integers(0, 12)
                                 + np.array([0, 4, 7])) / 12)
            held = t[start:start + int(4 * beat * rate)] - t[start]
            y[start:start + len(held)] += 0.08 * sum(
                np.sin(2 * np.pi * c * held) for c in chord)
        burst = min(800, len(t) - start)
        y[start:start + burst] += 0.3 * rng.standard_normal(burst) * np.exp(
            -np.arange(burst) / 150)
    return 0.7 * y / np.abs(y).max()
