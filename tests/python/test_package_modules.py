"""The package's extension modules (`_kivolt`, `kivolt._estimates`,
`kivolt._r128`) each link their own copy of the library, but share FFTW's
one planner: threads that start, plan transforms of new sizes in different
modules and end (destroying their plans) must not corrupt the heap."""
import textwrap

from conftest import run_in_child, write_wav16

import numpy as np


def test_threads_planning_in_every_module_at_once(tmp_path):
    rng = np.random.default_rng(3)
    path = tmp_path / 'noise.wav'
    write_wav16(path, [rng.integers(-8000, 8000, 44100 * 2, dtype=np.int16)],
                44100)
    result = run_in_child(textwrap.dedent(f'''
        import threading
        import numpy as np
        from kivolt import _r128
        from kivolt._estimates import estimate_chords

        rng = np.random.default_rng(0)
        y = rng.standard_normal(22050 * 2).astype(np.float32)

        def in_new_threads(calls):
            threads = [threading.Thread(target=call) for call in calls]
            for t in threads:
                t.start()
            for t in threads:
                t.join()

        def transforms():
            for _ in range(40):
                in_new_threads([lambda n=int(n): _kivolt.stft(
                    y[:4096], n_fft=n, hop_length=256)
                    for n in rng.integers(16, 2048, 8)])

        def estimates():
            for _ in range(10):
                in_new_threads([lambda: estimate_chords(y, sr=22050)])

        def loudness():
            for rate in rng.integers(8000, 44100, 20):
                in_new_threads([lambda: _r128.measure_file(
                    {str(path)!r}, mono_sr=int(rate))])

        in_new_threads([transforms, estimates, loudness])
        print('done')
    '''))
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == 'done'
