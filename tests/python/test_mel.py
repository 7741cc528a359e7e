"""The mel filter bank against a float32 transcription of its formulas."""
import numpy as np
import pytest

import _kivolt

f32 = np.float32


def ref_mel(sr=22050.0, n_fft=2048, n_mels=128, fmin=0.0, fmax=0.0,
            htk=False, norm='slaney'):
    sr = f32(sr)
    top = f32(0.5) * sr if fmax <= 0 else f32(fmax)
    convert = lambda f: f32(_kivolt.hz_to_mel(float(f), htk=htk))
    back = lambda m: f32(_kivolt.mel_to_hz(float(m), htk=htk))
    lo, hi = convert(fmin), convert(top)
    edges = [back((f32(j) * (hi - lo)) / f32(n_mels + 1) + lo)
             for j in range(n_mels + 2)]
    freqs = [(f32(k) * sr) / f32(n_fft) for k in range(n_fft // 2 + 1)]
    bank = np.zeros((n_mels, n_fft // 2 + 1), dtype=np.float32)
    for j in range(n_mels):
        a, b, c = edges[j], edges[j + 1], edges[j + 2]
        for k, f in enumerate(freqs):
            if a < b and a <= f <= b:
                bank[j, k] = (f - a) / (b - a)
            elif b < c and b < f <= c:
                bank[j, k] = (c - f) / (c - b)
        if norm == 'slaney' and c - a > 0:
            bank[j] *= f32(2) / (c - a)
    return bank


CASES = [
    {},
    {'htk': True},
    {'norm': 'none'},
    {'norm': 'Slaney'},
    {'sr': 44100.0, 'n_fft': 1024, 'n_mels': 40, 'fmin': 60.0,
     'fmax': 8000.0},
    {'sr': 16000.0, 'n_fft': 512, 'n_mels': 20, 'fmax': -1.0, 'htk': True},
]


@pytest.mark.parametrize('kwargs', CASES)
def test_mel_matches_its_formulas(kwargs):
    bank = _kivolt.mel(**kwargs)
    assert bank.dtype == np.float32
    np.testing.assert_allclose(bank, ref_mel(**kwargs), rtol=2e-6, atol=1e-9)


def test_only_the_exact_slaney_norm_normalises():
    assert _kivolt.mel(norm='Slaney').max() <= 1.0
    assert _kivolt.mel(norm='none').max() <= 1.0
    assert _kivolt.mel().max() < 0.1
    assert _kivolt.mel().shape == (128, 1025)
    np.testing.assert_array_equal(_kivolt.mel(fmax=0.0),
                                  _kivolt.mel(fmax=11025.0))
