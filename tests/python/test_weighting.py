"""Frequency weightings against IEC 61672-1 and their published formulas."""
import math

import numpy as np
import pytest

import _kivolt

f32 = np.float32

# IEC 61672-1 Table 3: (nominal Hz, A dB, C dB) at the exact base-ten
# third-octave frequencies 1000 * 10^(n/10), n = -20..13.
IEC_61672 = [
    (10, -70.4, -14.3), (12.5, -63.4, -11.2), (16, -56.7, -8.5),
    (20, -50.5, -6.2), (25, -44.7, -4.4), (31.5, -39.4, -3.0),
    (40, -34.6, -2.0), (50, -30.2, -1.3), (63, -26.2, -0.8),
    (80, -22.5, -0.5), (100, -19.1, -0.3), (125, -16.1, -0.2),
    (160, -13.4, -0.1), (200, -10.9, 0.0), (250, -8.6, 0.0),
    (315, -6.6, 0.0), (400, -4.8, 0.0), (500, -3.2, 0.0), (630, -1.9, 0.0),
    (800, -0.8, 0.0), (1000, 0.0, 0.0), (1250, 0.6, 0.0), (1600, 1.0, -0.1),
    (2000, 1.2, -0.2), (2500, 1.3, -0.3), (3150, 1.2, -0.5),
    (4000, 1.0, -0.8), (5000, 0.5, -1.3), (6300, -0.1, -2.0),
    (8000, -1.1, -3.0), (10000, -2.5, -4.4), (12500, -4.3, -6.2),
    (16000, -6.6, -8.5), (20000, -9.3, -11.2),
]
EXACT_HZ = np.array([1000.0 * 10.0 ** (n / 10.0) for n in range(-20, 14)],
                    dtype=np.float32)


@pytest.mark.parametrize('function,column', [(_kivolt.A_weighting, 1),
                                             (_kivolt.C_weighting, 2)])
def test_a_and_c_follow_iec_61672_within_a_tenth_of_a_db(function, column):
    expected = np.array([row[column] for row in IEC_61672])
    gains = function(EXACT_HZ)
    assert gains.dtype == np.float32 and gains.shape == EXACT_HZ.shape
    np.testing.assert_allclose(gains, expected, atol=0.1)


def ref_a(f):
    f2 = f * f
    return 20 * math.log10(12194.0**2 * f2 * f2 / (
        (12194.0**2 + f2) * math.sqrt((737.9**2 + f2) * (107.7**2 + f2)) *
        (20.6**2 + f2))) + 2.0


def ref_b(f):
    f2 = f * f
    return 20 * math.log10(12194.0**2 * f2 * f / (
        (12194.0**2 + f2) * math.sqrt(158.5**2 + f2) * (20.6**2 + f2))) + 0.17


def ref_c(f):
    f2 = f * f
    return 20 * math.log10(12194.0**2 * f2 / (
        (12194.0**2 + f2) * (20.6**2 + f2))) + 0.06


def ref_d(f):
    f2 = f * f
    h = (((1037918.48 - f2)**2 + 1080768.16 * f2) /
         ((9837328 - f2)**2 + 11723776 * f2))
    return 20 * math.log10(f / 6.8966888496476e-5 * math.sqrt(
        h / ((f2 + 79919.29) * (f2 + 1345600))))


GRID = np.geomspace(5.0, 40000.0, 60).astype(np.float32)


@pytest.mark.parametrize('function,reference', [
    (_kivolt.A_weighting, ref_a), (_kivolt.B_weighting, ref_b),
    (_kivolt.C_weighting, ref_c), (_kivolt.D_weighting, ref_d)])
def test_curves_match_their_formulas_across_the_audio_band(function,
                                                           reference):
    expected = [reference(float(f)) for f in GRID]
    np.testing.assert_allclose(function(GRID), expected, atol=2e-3)


@pytest.mark.parametrize('function,at_100,at_1000,at_10000', [
    (_kivolt.A_weighting, -19.15, 0.0, -2.49),
    (_kivolt.B_weighting, -5.65, 0.0, -4.30),
    (_kivolt.C_weighting, -0.30, -0.002, -4.41),
    (_kivolt.D_weighting, -7.20, 0.0, 3.44),
    (_kivolt.Z_weighting, 0.0, 0.0, 0.0)])
def test_gains_at_100_hz_1_khz_and_10_khz(function, at_100, at_1000, at_10000):
    gains = function(np.array([100, 1000, 10000], dtype=np.float32))
    np.testing.assert_allclose(gains, [at_100, at_1000, at_10000], atol=0.01)


def test_zero_and_negative_frequencies_are_not_clipped():
    f = np.array([0.0, -100.0], dtype=np.float32)
    assert np.all(_kivolt.A_weighting(f) == [-np.inf, _kivolt.A_weighting(
        np.array([100.0], dtype=np.float32))[0]])
    assert _kivolt.C_weighting(f)[0] == -np.inf
    for function in (_kivolt.B_weighting, _kivolt.D_weighting):
        gains = function(f)
        assert gains[0] == -np.inf and np.isnan(gains[1])
    assert list(_kivolt.Z_weighting(f)) == [0.0, 0.0]


@pytest.mark.parametrize('kind,curve', [
    ('A', _kivolt.A_weighting), ('a', _kivolt.A_weighting),
    ('b', _kivolt.B_weighting), ('C', _kivolt.C_weighting),
    ('d', _kivolt.D_weighting), ('z', _kivolt.Z_weighting)])
def test_frequency_weighting_selects_by_letter_in_either_case(kind, curve):
    np.testing.assert_array_equal(
        _kivolt.frequency_weighting(GRID, kind=kind), curve(GRID))


def test_frequency_weighting_defaults_to_a():
    np.testing.assert_array_equal(_kivolt.frequency_weighting(GRID),
                                  _kivolt.A_weighting(GRID))


@pytest.mark.parametrize('kind', ['E', '', 'AB', 'a ', 'ä', 'ı'])
def test_unknown_weighting_kinds_fail(kind):
    with pytest.raises(ValueError) as info:
        _kivolt.frequency_weighting(GRID, kind=kind)
    assert str(info.value) == (
        f"Invalid parameter `kind`: unknown weighting: '{kind}'")


def test_multi_frequency_weighting_stacks_one_row_per_kind():
    stack = _kivolt.multi_frequency_weighting(GRID, ['c', 'A', 'Z'])
    assert stack.dtype == np.float32 and stack.shape == (3, GRID.size)
    np.testing.assert_array_equal(stack[0], _kivolt.C_weighting(GRID))
    np.testing.assert_array_equal(stack[1], _kivolt.A_weighting(GRID))
    np.testing.assert_array_equal(stack[2], np.zeros(GRID.size))
    assert _kivolt.multi_frequency_weighting(GRID, ()).shape == (0, GRID.size)


def test_multi_frequency_weighting_fails_on_its_first_unknown_kind():
    with pytest.raises(ValueError, match="unknown weighting: 'X'"):
        _kivolt.multi_frequency_weighting(GRID, ['A', 'X', 'Y'])


@pytest.mark.parametrize('rows,n_freqs', [(3, 2), (2, 4), (3, 3)])
def test_perceptual_weighting_adds_a_gain_to_each_row_that_has_one(rows,
                                                                   n_freqs):
    s = np.arange(rows * 4, dtype=np.float32).reshape(rows, 4) - 40.0
    freqs = np.array([100.0, 1000.0, 4000.0, 8000.0][:n_freqs], dtype=f32)
    gains = _kivolt.C_weighting(freqs)
    out = _kivolt.perceptual_weighting(s, freqs, kind='c')
    expected = s.copy()
    for j in range(min(rows, n_freqs)):
        expected[j] += gains[j]
    assert out.dtype == np.float32 and out.shape == s.shape
    np.testing.assert_array_equal(out, expected)
    np.testing.assert_array_equal(s[0], np.arange(4) - 40.0)


@pytest.mark.parametrize('call', [
    lambda: _kivolt.A_weighting(GRID.astype(np.float64)),
    lambda: _kivolt.A_weighting([100.0]),
    lambda: _kivolt.multi_frequency_weighting(GRID, 'AC'),
    lambda: _kivolt.perceptual_weighting(GRID, GRID),
])
def test_arguments_of_other_types_are_refused(call):
    with pytest.raises(TypeError):
        call()


def test_perceptual_weighting_reports_an_unknown_kind():
    with pytest.raises(ValueError, match="unknown weighting: 'Q'"):
        _kivolt.perceptual_weighting(np.zeros((2, 2), f32), GRID, kind='Q')
