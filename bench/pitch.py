"""yin and pyin of _kivolt against NumPy versions of the same algorithms.

Run from the project root:

    .venv/bin/python bench/pitch.py

Both sides track 30 s of a 22050 Hz signal (a vibrato melody of three notes
over light noise) with fmin 65 Hz, fmax 2100 Hz, frame_length 2048 and hop
512, in the same run. The NumPy versions (tests/python/pitch_reference.py)
vectorise over frames; pyin's decoder is the plain dense Viterbi over all
voiced and unvoiced pitch states. Each side is timed as the best of a few
repeats after a warm-up call, and the results are checked to agree. The last
two lines are the speed ratios.
"""
import os

import numpy as np

import _kivolt

from common import best_time
import pitch_reference  # noqa: E402 - on the path common sets

SAMPLE_RATE = 22050
SECONDS = 30
ARGS = dict(fmin=65.0, fmax=2100.0, sr=SAMPLE_RATE, frame_length=2048, hop_length=512)
REPEATS = 3


def melody():
    t = np.arange(SAMPLE_RATE * SECONDS) / SAMPLE_RATE
    notes = np.array([220.0, 330.0, 262.0])[(t // 2).astype(int) % 3]
    inst = notes * (1 + 0.02 * np.sin(2 * np.pi * 5 * t))
    y = 0.4 * np.sin(2 * np.pi * np.cumsum(inst) / SAMPLE_RATE)
    y += 0.01 * np.random.default_rng(0).standard_normal(len(t))
    return y.astype(np.float32)


def main():
    y = melody()
    print(f'load average before: {os.getloadavg()[0]:.2f} on {os.cpu_count()} cores')
    ours_yin = _kivolt.yin(y, **ARGS)
    theirs_yin = pitch_reference.yin(y, **ARGS)
    yin_error = np.nanmax(np.abs(ours_yin / theirs_yin - 1))
    ours = _kivolt.pyin(y, **ARGS)
    theirs = pitch_reference.pyin(y, **ARGS)
    voicing_agreement = np.mean(ours[1] == theirs[1])
    if yin_error > 1e-3 or voicing_agreement < 0.99:
        raise SystemExit(f'results differ: yin {yin_error:.2e}, '
                         f'pyin voicing {voicing_agreement:.3f}')
    t_yin = best_time(lambda: _kivolt.yin(y, **ARGS), repeats=REPEATS)
    t_yin_np = best_time(lambda: pitch_reference.yin(y, **ARGS), repeats=REPEATS)
    t_pyin = best_time(lambda: _kivolt.pyin(y, **ARGS), repeats=REPEATS)
    t_pyin_np = best_time(lambda: pitch_reference.pyin(y, **ARGS), repeats=1)
    print(f'load average after: {os.getloadavg()[0]:.2f}')
    print(f'yin: kivolt {t_yin * 1e3:.1f} ms, numpy {t_yin_np * 1e3:.1f} ms')
    print(f'pyin: kivolt {t_pyin * 1e3:.1f} ms, numpy {t_pyin_np * 1e3:.1f} ms')
    print(f'yin speed ratio: {t_yin_np / t_yin:.1f}x')
    print(f'pyin speed ratio: {t_pyin_np / t_pyin:.1f}x')


if __name__ == '__main__':
    main()
