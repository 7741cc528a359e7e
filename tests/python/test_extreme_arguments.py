"""Arguments that ask for absurd amounts of work or memory are refused
before any is spent: each call runs in a child process whose address space
is limited, so that a call which starts the work runs out of memory (or of
the child's time) instead of answering with the refusal."""
import numpy as np
import pytest

import _kivolt
from conftest import run_in_child

SETUP = '''
import numpy as np
rng = np.random.default_rng(1)
y = rng.standard_normal(20 * 512).astype(np.float32)
mag = lambda rows: np.abs(rng.standard_normal((rows, 20))).astype(np.float32)
try:
    {call}
    print('returned')
except ValueError as error:
    print(error)
'''


@pytest.mark.parametrize('call, address_space, message', [
    # A bank of 84 bands of two-million-sample kernels.
    ('_kivolt.cqt(y, bins_per_octave=2048)', 1 << 30,
     'Invalid parameter `bins_per_octave`: with this fmin and filter_scale, '
     'needs a filter bank of 84 x 1048577 values, more than 33554432'),
    # The inverse's one bank holds every band at the longest kernel.
    ('_kivolt.griffinlim_cqt(mag(84), fmin=0.5)', 1 << 30,
     'Invalid parameter `bins_per_octave`: with this fmin and filter_scale, '
     'needs a filter bank of 84 x 524289 values, more than 33554432'),
    # Within the bank limit, but a thousand rounds of it take hours.
    ('_kivolt.griffinlim_cqt(mag(84), fmin=1.0, n_iter=1000)', 2 << 30,
     'Invalid parameter `n_iter`: too many iterations for an input of this '
     'size'),
    # 600 rows: a long constant-Q transform, or an STFT magnitude.
    ('_kivolt.griffinlim_cqt(mag(600), n_iter=1)', 1 << 30,
     'Invalid parameter `cq_mag`: has 600 bands, but at sr 22050 with this '
     'fmin and bins_per_octave only 101 lie below the Nyquist frequency'),
    ('_kivolt.griffinlim_cqt(mag(1025), sr=44100, n_iter=1)', 1 << 30,
     'Invalid parameter `cq_mag`: has 1025 bands, but at sr 44100 with this '
     'fmin and bins_per_octave only 113 lie below the Nyquist frequency'),
    ('_kivolt.salience(mag(1025), _kivolt.fft_frequencies(n_fft=2048), '
     'harmonics=list(range(1, 22051)))', 1 << 30,
     'Invalid parameter `harmonics`: 22050 harmonics of 1025 rows are more '
     'than 16777216 reads'),
    # A 1 GB window for a 2048-sample frame.
    ('_kivolt.stft(y, win_length=2**28)', 1 << 30,
     'Invalid parameter `size`: target size 2048 < input length 268435456'),
    ('_kivolt.istft(np.ones((1025, 3), np.complex64), hop_length=512, '
     'win_length=2**28)', 1 << 30,
     'Invalid parameter `size`: target size 2048 < input length 268435456'),
    # 4 GiB of values fit the limit; with their copy into the array they
    # do not.
    ('_kivolt.fft_frequencies(n_fft=2**31 - 1)', 6 << 30,
     'Invalid parameter `n_fft`: needs 8589934592 bytes, more than this '
     'process can address'),
])
def test_refused_before_the_work(call, address_space, message):
    result = run_in_child(SETUP.format(call=call), address_space)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == message


def test_griffinlim_cqt_takes_every_band_below_nyquist():
    # Band 100 of C1 at 12 per octave is 10.5 kHz, band 101 is 11.1 kHz.
    mag = np.ones((101, 4), np.float32)
    y = _kivolt.griffinlim_cqt(mag, n_iter=0)
    assert y.shape == (3 * 512,)
    with pytest.raises(ValueError, match='has 102 bands, .* only 101 lie'):
        _kivolt.griffinlim_cqt(np.ones((102, 4), np.float32), n_iter=0)


def test_salience_takes_many_harmonics_of_few_rows():
    s = np.arange(12, dtype=np.float32).reshape(4, 3)
    freqs = np.array([100, 200, 300, 400], np.float32)
    # Every harmonic of 400 Hz, and those of 100 Hz from the fourth on,
    # land nearest the top row.
    out = _kivolt.salience(s, freqs, harmonics=list(range(1, 100001)))
    assert np.array_equal(out[3], 100000 * s[3])
    assert np.array_equal(out[0], s[0] + s[1] + s[2] + 99997 * s[3])
