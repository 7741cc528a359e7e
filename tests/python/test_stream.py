"""Block streaming of files, with and without resampling."""
import numpy as np
import pytest

import _kivolt
from conftest import write_wav16


@pytest.fixture(scope='module')
def ten_seconds(audio_dir):
    rng = np.random.default_rng(3)
    data = rng.integers(-3000, 3000, size=(1, 220500), dtype=np.int16)
    path = audio_dir / 'ten_seconds.wav'
    write_wav16(path, data, 22050)
    return path, data[0].astype(np.float32) / 32768


def test_blocks_at_the_native_rate(ten_seconds):
    path, samples = ten_seconds
    blocks = _kivolt.stream_with_resample(str(path))
    starts = range(0, len(samples), 32768)
    assert len(blocks) == len(starts)
    for block, start in zip(blocks, starts):
        np.testing.assert_array_equal(block, samples[start:start + 34816])
    assert all(len(b) == 34816 for b in blocks[:-1])


def test_resampled_stream_keeps_whole_output_chunks(ten_seconds):
    path, samples = ten_seconds
    blocks = _kivolt.stream_with_resample(str(path), target_sr=16000,
                                          block_length=16, hop_length=256,
                                          frame_length=1024)
    advance = 16 * 256
    # 22050 -> 16000: chunks of 1323 input and 960 output samples, the
    # inherent delay kept.
    total = 960 * -(-len(samples) // 1323)
    starts = range(0, total, advance)
    assert len(blocks) == len(starts)
    for block, start in zip(blocks, starts):
        assert len(block) == min(total, start + 1024 + advance) - start
    for a, b in zip(blocks, blocks[1:]):
        np.testing.assert_array_equal(a[advance:], b[:len(a) - advance])


def test_zero_advance_is_refused(ten_seconds):
    for option in ('block_length', 'hop_length'):
        with pytest.raises(ValueError) as info:
            _kivolt.stream_with_resample(str(ten_seconds[0]), **{option: 0})
        assert str(info.value) == (f'Invalid parameter `{option}`: '
                                   'must be > 0')


@pytest.mark.parametrize('geometry,param', [
    # block_length × hop_length wraps around to 0 in 64 bits.
    (dict(block_length=2**32, hop_length=2**32), 'block_length'),
    # Blocks that advance by one sample but reach to the end copy the signal
    # once per sample: far beyond memory for ten seconds of audio.
    (dict(block_length=1, hop_length=1, frame_length=2**63), 'frame_length'),
])
def test_block_geometry_beyond_memory_is_refused(ten_seconds, geometry, param):
    path, _ = ten_seconds
    with pytest.raises(ValueError) as info:
        _kivolt.stream_with_resample(str(path), **geometry)
    assert str(info.value).startswith(f'Invalid parameter `{param}`: ')


def test_an_advance_beyond_the_signal_gives_one_block(ten_seconds):
    path, samples = ten_seconds
    blocks = _kivolt.stream_with_resample(str(path), block_length=2**40,
                                          hop_length=2**20,
                                          frame_length=2**63)
    assert len(blocks) == 1
    np.testing.assert_array_equal(blocks[0], samples)
