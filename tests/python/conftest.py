"""Shared fixtures: audio files encoded with the ffmpeg command."""
import subprocess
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
