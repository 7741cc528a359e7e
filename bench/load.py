"""`load` against the ffmpeg command on MP3, FLAC and WAV.

Run: .venv/bin/python bench/load.py

Makes three minutes of a stereo tune at 44.1 kHz in each format and
decodes it at its own rate, mono, both ways: `kivolt.load(path, sr=0)`
and `ffmpeg -i path -ac 1 -f f32le -` read into a NumPy array (the command
as a user would run it, its start-up included). Prints the best of three
times of each and their ratio per format, and checks that both give the
same number of samples.
"""
import pathlib
import tempfile

import numpy as np

from common import (best_time, ffmpeg, ffmpeg_decode, kivolt_decode,
                    music_piece, write_wav16)

SECONDS = 180
RATE = 44100
FORMATS = ['mp3', 'flac', 'wav']


def main():
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        tune = np.round(music_piece(4, SECONDS, RATE) * 32767).astype(np.int16)
        source = folder / 'source.wav'
        write_wav16(source, [tune, np.roll(tune, 200)], RATE)
        print(f'{SECONDS} s of stereo at {RATE} Hz, decoded to mono float32')
        for fmt in FORMATS:
            path = folder / f'tune.{fmt}'
            if fmt == 'wav':
                path = source
            else:
                ffmpeg('-i', str(source), str(path))
            ours, theirs = kivolt_decode(path), ffmpeg_decode(path)
            kivolt_time = best_time(kivolt_decode, path)
            ffmpeg_time = best_time(ffmpeg_decode, path)
            print(f'{fmt:5} load {kivolt_time * 1000:7.1f} ms, ffmpeg '
                  f'{ffmpeg_time * 1000:7.1f} ms, ratio '
                  f'{kivolt_time / ffmpeg_time:.2f} (samples {len(ours)} vs '
                  f'{len(theirs)})')


if __name__ == '__main__':
    main()
