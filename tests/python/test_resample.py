"""Sample-rate conversion: identity, half-band 2:1 and FFT paths."""
import numpy as np
import pytest

import _kivolt

HALF_BAND_POSITIVE = [0.3156196, -0.09693834, 0.049098965, -0.026785038,
                      0.014093889, -0.006730092, 0.0029373325, -0.0017003973]


def sine(freq, sr, seconds):
    t = np.arange(int(sr * seconds)) / sr
    return np.sin(2 * np.pi * freq * t).astype(np.float32)


def test_equal_rates_copy():
    y = sine(440, 22050, 0.1)
    out = _kivolt.resample(y, orig_sr=22050, target_sr=22050)
    np.testing.assert_array_equal(out, y)
    assert out is not y
    assert _kivolt.resample(y, orig_sr=0, target_sr=0).tolist() == y.tolist()


def test_half_band_decimation():
    ones = np.ones(1001, dtype=np.float32)
    out = _kivolt.resample(ones, orig_sr=44100, target_sr=22050)
    assert len(out) == 500
    first = np.float32(0.50080824)
    for w in HALF_BAND_POSITIVE:
        first = np.float32(first + np.float32(w))
    assert out[0] == pytest.approx(first, abs=1e-6)
    assert np.all(np.abs(out[8:-8] - 1.0) < 1e-6)


def test_half_band_matches_its_filter_equation():
    x = np.random.default_rng(1).standard_normal(301).astype(np.float32)
    out = _kivolt.resample(x, orig_sr=44100, target_sr=22050)
    padded = np.concatenate([np.zeros(15), x.astype(np.float64),
                             np.zeros(15)])
    ref = [0.50080824 * padded[2 * k + 15]
           + sum(w * (padded[2 * k + 15 - j] + padded[2 * k + 15 + j])
                 for w, j in zip(HALF_BAND_POSITIVE, range(1, 16, 2)))
           for k in range(150)]
    np.testing.assert_allclose(out, ref, atol=1e-5)


LENGTHS = [
    # (n, in, out, expected length)
    (48000, 48000, 22050, 22050),
    (1, 48000, 44100, 1),
    (0, 48000, 44100, 0),
    (22050, 22050, 44100, 44100),
    (10000, 44100, 16000, 3629),
]


@pytest.mark.parametrize('n,orig,target,expected', LENGTHS)
def test_output_lengths(n, orig, target, expected):
    y = np.zeros(n, dtype=np.float32)
    assert len(_kivolt.resample(y, orig_sr=orig, target_sr=target)) == expected


@pytest.mark.parametrize('orig,target', [(48000, 22050), (22050, 44100),
                                         (44100, 16000), (8000, 22050)])
def test_fft_path_keeps_a_tone_in_time_and_level(orig, target):
    seconds, freq = 1.0, 440.0
    out = _kivolt.resample(sine(freq, orig, seconds), orig_sr=orig,
                           target_sr=target)
    expected = sine(freq, target, seconds)
    middle = slice(len(out) // 4, 3 * len(out) // 4)
    # With an odd chunk length the filter centre sits half a sample early,
    # which shifts the tone by up to half an output sample.
    np.testing.assert_allclose(out[middle], expected[middle], atol=0.07)
    rms = np.sqrt(np.mean(out[middle].astype(np.float64) ** 2))
    assert rms == pytest.approx(np.sqrt(0.5), rel=2e-3)


def test_fft_path_has_unit_dc_gain():
    out = _kivolt.resample(np.ones(20000, dtype=np.float32), orig_sr=48000,
                           target_sr=22050)
    assert np.all(np.abs(out[1000:-1000] - 1.0) < 1e-4)


def test_fft_path_removes_content_above_the_new_nyquist():
    out = _kivolt.resample(sine(15000, 48000, 1.0), orig_sr=48000,
                           target_sr=22050)
    assert np.max(np.abs(out[2000:-2000])) < 1e-3


@pytest.mark.parametrize('orig,target', [(0, 22050), (22050, 0)])
def test_one_zero_rate_fails(orig, target):
    with pytest.raises(RuntimeError) as info:
        _kivolt.resample(np.zeros(10, dtype=np.float32), orig_sr=orig,
                         target_sr=target)
    assert str(info.value).startswith('FFT error: resampler init: ')


@pytest.mark.parametrize('orig_sr,target_sr,param', [
    (22050, 2**31, 'target_sr'), (1, 22050, 'target_sr'),
    (2**32 - 1, 2**32 - 2, 'orig_sr')])
def test_rate_pairs_needing_giant_chunks_are_the_callers_error(
        orig_sr, target_sr, param):
    with pytest.raises(ValueError) as info:
        _kivolt.resample(np.ones(10, np.float32), orig_sr=orig_sr,
                         target_sr=target_sr)
    assert str(info.value).startswith(
        f'Invalid parameter `{param}`: rates {orig_sr} Hz to {target_sr} Hz '
        'need resampler chunks of more than 4194304 samples')


@pytest.mark.parametrize('orig_sr,target_sr', [
    (44100, 22050), (48000, 22050), (0, 22050), (22050, 2**31)])
def test_a_non_finite_sample_is_named_before_any_rate_error(orig_sr,
                                                            target_sr):
    y = np.ones(10, np.float32)
    y[7] = np.inf
    with pytest.raises(ValueError) as info:
        _kivolt.resample(y, orig_sr=orig_sr, target_sr=target_sr)
    assert 'signal sample at index 7 is not finite' in str(info.value)
