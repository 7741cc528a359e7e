"""Spectral features against NumPy transcriptions of their definitions."""
import numpy as np
import pytest

import _kivolt

f32 = np.float32
SR = 22050


def signal(seconds=1.0, seed=0):
    rng = np.random.default_rng(seed)
    t = np.arange(int(SR * seconds)) / SR
    y = 0.5 * np.sin(2 * np.pi * 440 * t) + 0.1 * rng.standard_normal(len(t))
    return y.astype(np.float32)


def power_spectrum(y, n_fft=2048, hop=512, power=2.0):
    padded = np.pad(y.astype(np.float64), n_fft // 2)
    n = 1 + (len(padded) - n_fft) // hop
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n_fft) / n_fft)
    frames = np.stack([padded[t * hop:t * hop + n_fft] for t in range(n)], 1)
    return np.abs(np.fft.rfft(frames * window[:, None], axis=0)) ** power


def ref_power_to_db(s):
    db = 10 * np.log10(np.maximum(s, 1e-10))
    return np.maximum(db, db.max() - 80)


def ref_chroma_bank(n_fft=2048, n_chroma=12, sr=SR, tuning=0.0):
    ref = 2 ** (tuning / n_chroma) * 440 * 0.0625
    f = np.arange(n_fft // 2 + 2) * sr / n_fft
    with np.errstate(divide='ignore'):
        q = np.where(f > 0, n_chroma * np.log2(f / ref), 0.0)
    half = np.floor(0.5 * n_chroma + 0.5)
    shift = 3 * (n_chroma // 12)
    bank = np.zeros((n_chroma, n_fft // 2 + 1))
    for k in range(1, n_fft // 2 + 1):
        width = max(q[k + 1] - q[k], 1.0)
        c = np.arange(n_chroma)
        d = np.mod(q[k] - (c + shift) + half + 10 * n_chroma, n_chroma) - half
        col = np.exp(-0.5 * (2 * d / width) ** 2)
        col /= col.sum()
        g = (np.log2(f[k] / ref) - 5) * 0.5
        bank[:, k] = col * np.exp(-0.5 * g * g)
    return bank


def ref_dct(n, size):
    k = np.arange(n)[:, None]
    i = np.arange(size)[None, :]
    w = np.where(k == 0, 1.0, 2.0)
    return np.cos((2 * i + 1) * k * np.pi / (2 * size)) * np.sqrt(w / size)


def test_melspectrogram_from_y_and_from_s():
    y = signal()
    mel = _kivolt.mel().astype(np.float64)
    expected = mel @ power_spectrum(y)
    out = _kivolt.melspectrogram(y=y)
    assert out.shape == (128, 44)
    np.testing.assert_allclose(out, expected, rtol=2e-4,
                               atol=1e-6 * expected.max())
    s = power_spectrum(y).astype(np.float32)
    from_s = _kivolt.melspectrogram(y=np.zeros(5, np.float32), S=s)
    np.testing.assert_allclose(from_s, mel @ s, rtol=1e-4,
                               atol=1e-6 * expected.max())


def test_melspectrogram_power_one_is_magnitude():
    y = signal(0.5)
    out = _kivolt.melspectrogram(y=y, power=1.0, n_mels=40, fmax=8000.0)
    expected = _kivolt.mel(n_mels=40, fmax=8000.0) @ power_spectrum(y, power=1)
    np.testing.assert_allclose(out, expected, rtol=2e-4,
                               atol=1e-6 * expected.max())


def test_mfcc_is_the_dct_of_the_db_mel_spectrogram():
    y = signal(seed=1)
    m = _kivolt.melspectrogram(y=y).astype(np.float64)
    expected = ref_dct(20, 128) @ ref_power_to_db(m)
    np.testing.assert_allclose(_kivolt.mfcc(y=y), expected, rtol=1e-4,
                               atol=2e-3)
    thirteen = np.abs(np.random.default_rng(2).standard_normal((13, 7)))
    out = _kivolt.mfcc(S=thirteen.astype(np.float32), n_mfcc=40)
    assert out.shape == (13, 7)
    np.testing.assert_allclose(out, ref_dct(13, 13) @ ref_power_to_db(thirteen),
                               rtol=1e-4, atol=2e-3)


def test_chroma_stft():
    y = signal(seed=3)
    raw = ref_chroma_bank() @ power_spectrum(y)
    expected = raw / raw.max(axis=0, keepdims=True)
    out = _kivolt.chroma_stft(y=y)
    np.testing.assert_allclose(out, expected, rtol=1e-3, atol=1e-4)
    # A4 is pitch class 9 with class 0 on C.
    assert np.all(np.argmax(out[:, 2:-2], axis=0) == 9)


def test_chroma_and_centroid_of_silence_are_zero():
    silence = np.zeros(SR, dtype=np.float32)
    assert not _kivolt.chroma_stft(y=silence).any()
    centroid = _kivolt.spectral_centroid(y=silence)
    assert centroid.shape == (1, 44) and not centroid.any()


def test_spectral_centroid():
    y = signal(seed=4)
    p = power_spectrum(y, power=1)
    freqs = np.arange(1025) * SR / 2048
    expected = (freqs @ p) / p.sum(axis=0)
    out = _kivolt.spectral_centroid(y=y)
    np.testing.assert_allclose(out[0], expected, rtol=1e-4)


def test_rms():
    out = _kivolt.rms(y=np.ones(4, dtype=np.float32), frame_length=2,
                      hop_length=1)
    np.testing.assert_allclose(out, [[np.sqrt(0.5), 1, 1, 1, np.sqrt(0.5)]],
                               rtol=1e-7)
    y = signal(seed=5)
    padded = np.pad(y.astype(np.float64), 1024)
    expected = [np.sqrt(np.mean(padded[t * 512:t * 512 + 2048] ** 2))
                for t in range(1 + len(y) // 512)]
    np.testing.assert_allclose(_kivolt.rms(y=y)[0], expected, rtol=1e-5)
    s = np.array([[1.0, 4.0], [3.0, -8.0]], dtype=np.float32)
    np.testing.assert_allclose(_kivolt.rms(S=s), [[np.sqrt(2.0), 0.0]])
    assert np.isnan(_kivolt.rms(y=y, frame_length=0)).all()


MISSING = [
    (_kivolt.melspectrogram, 'either y or S must be provided'),
    (_kivolt.mfcc, 'either y or S must be provided'),
    (_kivolt.chroma_stft, 'provide y or S'),
    (_kivolt.spectral_centroid, 'provide y or S'),
    (_kivolt.rms, 'provide y or S'),
]


@pytest.mark.parametrize('function,reason', MISSING)
def test_neither_y_nor_s(function, reason):
    with pytest.raises(ValueError) as info:
        function()
    assert str(info.value) == f'Invalid parameter `y/S`: {reason}'


@pytest.mark.parametrize('call,message', [
    (lambda: _kivolt.melspectrogram(y=np.ones(100, np.float32), hop_length=0),
     'Invalid parameter `hop_length`: must be > 0'),
    (lambda: _kivolt.rms(y=np.ones(100, np.float32), hop_length=0),
     'Invalid parameter `hop_length`: must be > 0'),
    (lambda: _kivolt.chroma_stft(y=np.ones(100, np.float32), hop_length=0),
     'Invalid parameter `hop_length`: must be > 0'),
    (lambda: _kivolt.melspectrogram(S=np.ones((10, 3), np.float32)),
     'Invalid parameter `S`: has 10 rows, the mel bank of n_fft 2048 '
     'expects 1025'),
])
def test_argument_mistakes_are_value_errors(call, message):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize('call,param', [
    (lambda: _kivolt.mel(n_fft=2**63 - 1), 'n_fft'),
    (lambda: _kivolt.mel(n_fft=2**40), 'n_fft'),
    (lambda: _kivolt.mel(n_mels=2**40), 'n_mels'),
    (lambda: _kivolt.melspectrogram(y=np.ones(100, np.float32), n_fft=2**62),
     'n_fft'),
    (lambda: _kivolt.mfcc(y=np.ones(100, np.float32), n_fft=2**62), 'n_fft'),
    (lambda: _kivolt.chroma_stft(y=np.ones(100, np.float32), n_chroma=2**40),
     'n_chroma'),
    (lambda: _kivolt.spectral_centroid(y=np.ones(100, np.float32),
                                       n_fft=2**63), 'n_fft'),
])
def test_sizes_beyond_memory_name_the_argument(call, param):
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value).startswith(f'Invalid parameter `{param}`: ')


@pytest.mark.parametrize('frame_length,hop_length', [(2048, 512), (1000, 37)])
def test_rms_sums_each_frame_in_sample_order(frame_length, hop_length):
    """Every frame's sum of squares, in float32 and in sample order: frames
    summed side by side must give what one frame at a time gives."""
    y = signal(seconds=2.0, seed=6)[:40001]
    padded = np.pad(y, frame_length // 2)
    expected = [np.sqrt(np.cumsum(padded[t * hop_length:t * hop_length
                                         + frame_length] ** 2)[-1]
                        / np.float32(frame_length))
                for t in range(1 + len(y) // hop_length)]
    np.testing.assert_array_equal(
        _kivolt.rms(y=y, frame_length=frame_length,
                    hop_length=hop_length)[0], expected)


def test_rms_of_a_huge_frame_visits_only_the_signal():
    y = np.arange(1, 11, dtype=np.float32)
    out = _kivolt.rms(y=y, frame_length=2**40, hop_length=4)
    # Every frame covers the whole signal: sqrt(sum of squares / 2**40).
    expected = np.sqrt(np.float32(385.0) / np.float32(2**40))
    assert out.shape == (1, 3)
    np.testing.assert_allclose(out[0], [expected] * 3, rtol=1e-6)


def test_features_live_in_feature_and_root():
    for name in ('melspectrogram', 'mfcc', 'chroma_stft', 'spectral_centroid',
                 'rms'):
        assert hasattr(_kivolt.feature, name) and hasattr(_kivolt, name)
