"""Batch analysis: order, error dicts, progress and the interpreter lock."""
import os
import threading
import time

import numpy as np
import pytest

import _kivolt
from conftest import write_wav16

SR = 22050


@pytest.fixture(scope='module')
def files(audio_dir):
    """Three short tracks at different tempi, a missing path and junk."""
    paths = []
    for bpm in (90, 120, 150):
        y = _kivolt.clicks(times=np.arange(0.1, 6, 60 / bpm), length=SR * 6,
                           click_duration=0.02)
        path = audio_dir / f'batch_{bpm}.wav'
        write_wav16(path, [(y * 20000).astype(np.int16)], SR)
        paths.append(str(path))
    junk = audio_dir / 'junk.mp3'
    junk.write_bytes(np.random.default_rng(1).integers(
        0, 256, 5000, dtype=np.uint8).tobytes())
    return {'good': paths, 'missing': str(audio_dir / 'missing.flac'),
            'junk': str(junk)}


def test_results_keep_input_order_and_end_with_the_path(files):
    paths = files['good'] + [files['missing']]
    results = _kivolt.analyze_batch(paths)
    assert [r['path'] for r in results] == paths
    for result, single in zip(results[:3], files['good']):
        assert list(result)[-1] == 'path'
        expected = _kivolt.analyze_file(single)
        assert {k: v for k, v in result.items() if k != 'path'} == expected
    assert results[0]['bpm'] == pytest.approx(90, rel=0.03)
    assert results[2]['bpm'] == pytest.approx(150, rel=0.03)


def test_error_dicts(files):
    results = _kivolt.analyze_batch([files['good'][0], files['missing'],
                                     files['junk']])
    missing, junk = results[1], results[2]
    assert list(missing) == ['path', 'error', 'error_kind']
    assert missing['error_kind'] == 'io'
    assert missing['error'] == (f"Audio file error: {files['missing']}: "
                                'No such file or directory (os error 2)')
    assert junk['error_kind'] in ('unsupported_format', 'decode')
    assert 'bpm' in results[0]


def test_unknown_feature_fails_every_file_alone(files):
    results = _kivolt.analyze_batch(files['good'], features=['nope'])
    assert [r['error_kind'] for r in results] == ['invalid_audio'] * 3
    assert all(r['error'].startswith('Invalid parameter `features`: ')
               for r in results)


def test_whole_call_errors():
    assert _kivolt.analyze_batch([]) == []
    with pytest.raises(ValueError) as info:
        _kivolt.analyze_batch([], mode='fast')
    assert str(info.value).startswith("Invalid mode 'fast'")
    with pytest.raises(TypeError) as info:
        _kivolt.analyze_batch(['a.wav'], progress=3)
    assert str(info.value) == ('progress must be callable: progress(done: '
                               'int, total: int) -> None')
    with pytest.raises(TypeError) as info:
        _kivolt.analyze_batch('a.wav')
    assert str(info.value).startswith("argument 'paths': ")


def test_progress_sees_every_count_once(files):
    calls = []
    paths = files['good'] * 3 + [files['missing']]
    results = _kivolt.analyze_batch(paths, progress=lambda d, t: calls.append(
        (d, t)))
    assert len(results) == len(paths)
    assert sorted(calls) == [(d, len(paths)) for d in range(1, len(paths) + 1)]
    never = []
    assert _kivolt.analyze_batch([], progress=never.append) == []
    assert never == []


def test_a_raising_progress_does_not_stop_the_batch(files):
    def fail(done, total):
        raise RuntimeError('callback failure')
    results = _kivolt.analyze_batch(files['good'], progress=fail)
    assert [r['path'] for r in results] == files['good']
    assert all('bpm' in r for r in results)


def test_the_lock_is_released_while_progress_is_reported(files):
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    thread = threading.Thread(target=ticker)
    thread.start()
    try:
        start = time.perf_counter()
        _kivolt.analyze_batch(files['good'] * 8, progress=lambda d, t: None)
        end = time.perf_counter()
    finally:
        stop.set()
        thread.join()
    during = [t for t in ticks if start < t < end]
    assert len(during) >= 5


def resident_kib():
    with open('/proc/self/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


def test_repeated_mixed_batches_stay_consistent(files):
    paths = (files['good'] + [files['missing'], files['junk']]) * 40
    calls = []
    first = _kivolt.analyze_batch(paths, progress=lambda d, t: calls.append(d))
    baseline = resident_kib()
    for _ in range(4):
        assert _kivolt.analyze_batch(
            paths, progress=lambda d, t: calls.append(d)) == first
    assert len(calls) == 5 * len(paths)
    growth = resident_kib() - baseline
    assert growth < 8 * 1024, growth
