"""Harmonic read-outs (salience, interp_harmonics, f0_harmonics) against
NumPy transcriptions of their scans, their worked examples and errors."""
import numpy as np
import pytest

import _kivolt

f32 = np.float32


# --- NumPy transcription -------------------------------------------------

def ref_bracket(freqs, x):
    lo = 0
    for j, f in enumerate(freqs):
        if f <= x:
            lo = j
    hi = min(len(freqs) - 1, lo + 1)
    if freqs[hi] > freqs[lo]:
        p = f32((x - freqs[lo]) / (freqs[hi] - freqs[lo]))
        return lo, hi, True, f32(min(f32(1), max(f32(0), p)))
    return lo, hi, False, f32(0)


def ref_interp_harmonics(s, freqs, harmonics, fill_value=0.0):
    rows = s.shape[0]
    out = np.full((len(harmonics) * rows, s.shape[1]), f32(fill_value))
    for h, m in enumerate(f32(v) for v in harmonics):
        for i in range(rows):
            lo, hi, rising, p = ref_bracket(freqs[:rows], freqs[i] * m)
            if rising:
                out[h * rows + i] = s[hi] * p + s[lo] * (f32(1) - p)
    return out


def ref_f0_harmonics(s, freqs, f0, harmonics, fill_value=0.0):
    out = np.full((len(harmonics), s.shape[1]), f32(fill_value))
    for t in range(s.shape[1]):
        if not f0[t] > 0:
            continue
        for j, m in enumerate(f32(v) for v in harmonics):
            lo, hi, rising, p = ref_bracket(freqs[:s.shape[0]], m * f0[t])
            out[j, t] = (p * s[hi, t] + (f32(1) - p) * s[lo, t] if rising
                         else s[lo, t])
    return out


def ref_salience(s, freqs, harmonics, weights=None):
    weights = [] if weights is None else [f32(w) for w in weights]
    grid = freqs[:s.shape[0]]
    out = np.zeros_like(s)
    for i in range(s.shape[0]):
        if not grid[i] > 0:
            continue
        for j, m in enumerate(f32(v) for v in harmonics):
            q = int(np.argmin(np.abs(grid - m * grid[i])))
            w = weights[j] if j < len(weights) else f32(1)
            out[i] += w * s[q]
    return out


# --- Fixtures -------------------------------------------------------------

def random_s(rows=12, frames=6, seed=4):
    return np.random.default_rng(seed).random((rows, frames)).astype(f32)


# An even grid, an uneven one, one with a flat stretch, an unsorted one.
GRIDS = {
    'even': np.arange(12, dtype=f32) * f32(50),
    'uneven': np.cumsum(np.linspace(10, 90, 12)).astype(f32),
    'flat': np.array([20, 20, 40, 80, 80, 80, 150, 200, 210, 300, 300, 400],
                     f32),
    'unsorted': np.random.default_rng(1).permutation(
        np.arange(12, dtype=f32) * f32(37)),
}
HARMONICS = [[1.0], [0.5, 1.0, 2.0, 3.0], [1.5, 0.25, 7.0]]


@pytest.mark.parametrize('grid', GRIDS)
@pytest.mark.parametrize('harmonics', HARMONICS)
def test_interp_harmonics_matches_transcription(grid, harmonics):
    s, freqs = random_s(), GRIDS[grid]
    got = _kivolt.interp_harmonics(s, freqs, harmonics=harmonics,
                                   fill_value=-3.0)
    assert got.dtype == np.float32
    assert got.shape == (len(harmonics) * 12, 6)
    np.testing.assert_allclose(
        got, ref_interp_harmonics(s, freqs, harmonics, -3.0), rtol=1e-6)


@pytest.mark.parametrize('grid', GRIDS)
@pytest.mark.parametrize('harmonics', HARMONICS)
def test_f0_harmonics_matches_transcription(grid, harmonics):
    s, freqs = random_s(), GRIDS[grid]
    f0 = np.array([0, 90, 133.3, -4, np.nan, 1000], f32)
    got = _kivolt.f0_harmonics(s, freqs, f0, harmonics=harmonics,
                               fill_value=7.0)
    assert got.shape == (len(harmonics), 6)
    np.testing.assert_allclose(
        got, ref_f0_harmonics(s, freqs, f0, harmonics, 7.0), rtol=1e-6)


@pytest.mark.parametrize('grid', GRIDS)
@pytest.mark.parametrize('harmonics, weights', [
    ([1.0], None), ([1, 2, 3, 4], [1.0, 0.5, 0.33, 0.25]), ([1, 2], [0.5]),
    ([0.5, 1.5, 2.0], [])])
def test_salience_matches_transcription(grid, harmonics, weights):
    s, freqs = random_s(), GRIDS[grid]
    got = _kivolt.salience(s, freqs, harmonics=harmonics, weights=weights)
    assert got.shape == s.shape
    np.testing.assert_allclose(got, ref_salience(s, freqs, harmonics, weights),
                               rtol=1e-6)


# --- Worked examples ------------------------------------------------------

S4 = np.arange(8, dtype=f32).reshape(4, 2) * f32(10)
FREQS4 = np.array([0, 100, 200, 300], f32)


def test_interp_harmonics_first_harmonic_is_the_input_but_the_top_row():
    out = _kivolt.interp_harmonics(S4, FREQS4, harmonics=[1.0], fill_value=-1)
    np.testing.assert_array_equal(out[:3], S4[:3])
    np.testing.assert_array_equal(out[3], -1)


def test_interp_harmonics_second_harmonic():
    out = _kivolt.interp_harmonics(S4, FREQS4, harmonics=[2.0],
                                   fill_value=np.nan)
    np.testing.assert_array_equal(out[0], S4[0])
    np.testing.assert_array_equal(out[1], S4[2])
    assert np.isnan(out[2:]).all()


def test_f0_harmonics_unvoiced_and_top_frames():
    f0 = np.array([0, 300], f32)
    out = _kivolt.f0_harmonics(S4, FREQS4, f0, harmonics=[1, 4],
                               fill_value=-1)
    np.testing.assert_array_equal(out[:, 0], -1)
    # At or beyond the top frequency the top row's value is taken.
    np.testing.assert_array_equal(out[:, 1], S4[3, 1])


def test_salience_weights_and_fill_value():
    s, freqs = random_s(), GRIDS['even']
    half = _kivolt.salience(s, freqs, harmonics=[1, 2], weights=[0.5])
    np.testing.assert_array_equal(
        half, _kivolt.salience(s, freqs, harmonics=[1, 2], weights=[0.5, 1]))
    np.testing.assert_array_equal(
        half, _kivolt.salience(s, freqs, harmonics=[1, 2], weights=[0.5],
                               fill_value=np.nan))
    np.testing.assert_array_equal(half[0], 0)  # the 0 Hz row


def test_salience_of_a_harmonic_tone_peaks_at_the_fundamental():
    sr, f0 = 22050, 220.0
    t = np.arange(sr) / sr
    y = sum(np.sin(2 * np.pi * f0 * h * t) / h for h in range(1, 6))
    s = np.abs(_kivolt.stft(y.astype(f32)))
    freqs = _kivolt.fft_frequencies(sr=sr, n_fft=2048)
    sal = _kivolt.salience(s, freqs, harmonics=[1, 2, 3, 4],
                           weights=[1.0, 0.5, 0.33, 0.25])
    fundamental_bin = int(round(f0 * 2048 / sr))
    assert (np.argmax(sal[:, 2:-2], axis=0) == fundamental_bin).all()


def test_harmonics_beyond_the_grid_keep_the_fill():
    s, freqs = random_s(), GRIDS['even']  # top 550 Hz
    out = _kivolt.interp_harmonics(s, freqs, harmonics=[100.0],
                                   fill_value=-9)
    np.testing.assert_array_equal(out[1:], -9)
    np.testing.assert_array_equal(out[0], s[0])  # 0 Hz stays at row 0
    f0 = np.full(6, 250, f32)
    out = _kivolt.f0_harmonics(s, freqs, f0, harmonics=[1, 100], fill_value=-9)
    np.testing.assert_array_equal(out[1], s[11])


def test_empty_inputs():
    empty = np.zeros((0, 0), f32)
    none = np.zeros(0, f32)
    assert _kivolt.interp_harmonics(empty, none, harmonics=[1, 2]).shape == \
        (0, 0)
    assert _kivolt.f0_harmonics(empty, none, none, harmonics=[1]).shape == \
        (1, 0)
    assert _kivolt.salience(empty, none, harmonics=[1]).shape == (0, 0)
    s = random_s()
    assert _kivolt.interp_harmonics(s, GRIDS['even'], harmonics=[]).shape == \
        (0, 6)


# --- Errors ---------------------------------------------------------------

S = random_s()
FREQS = GRIDS['even']


def test_f0_harmonics_needs_one_value_per_frame():
    with pytest.raises(ValueError, match='^Shape mismatch: expected 6, got 5$'):
        _kivolt.f0_harmonics(S, FREQS, np.ones(5, f32), harmonics=[1])


@pytest.mark.parametrize('call', [
    lambda: _kivolt.interp_harmonics(S, FREQS[:5], harmonics=[1]),
    lambda: _kivolt.f0_harmonics(S, FREQS[:5], np.ones(6, f32), harmonics=[1]),
    lambda: _kivolt.salience(S, FREQS[:5], harmonics=[1]),
    lambda: _kivolt.salience(S, np.where(FREQS == 100, np.nan, FREQS).astype(
        f32), harmonics=[1]),
    lambda: _kivolt.salience(S, FREQS, harmonics=[1, float('nan')]),
])
def test_invalid_grids_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize('call, text', [
    (lambda: _kivolt.salience(S, FREQS, harmonics='12'),
     "argument 'harmonics': "),
    (lambda: _kivolt.salience(S, FREQS, harmonics=[1], fill_value=None),
     "argument 'fill_value': "),
    (lambda: _kivolt.interp_harmonics(S, FREQS.astype(np.float64),
                                      harmonics=[1]),
     "argument 'freqs': "),
    (lambda: _kivolt.f0_harmonics(S, FREQS, [1.0] * 6, harmonics=[1]),
     "argument 'f0': "),
    (lambda: _kivolt.interp_harmonics(S, FREQS), 'interp_harmonics() missing'),
])
def test_argument_errors(call, text):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(text)


def test_absurd_result_size_is_refused():
    s = np.zeros((1024, 1024), f32)
    grid = np.arange(1024, dtype=f32)
    with pytest.raises(ValueError, match='^Invalid parameter `harmonics`'):
        _kivolt.interp_harmonics(s, grid, harmonics=np.ones(2**24, f32))
