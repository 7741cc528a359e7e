"""Pythagorean and p-limit interval sets and interval frequency banks."""
from fractions import Fraction

import numpy as np
import pytest

import _kivolt

f32 = np.float32


def to_four_decimals(ratios):
    return [round(float(x), 4) for x in ratios]


def reduce(x):
    while x >= 2:
        x /= 2
    while x < 1:
        x *= 2
    return x


def pythagorean_reference(n):
    ks = [i if i <= n // 2 else i - n for i in range(n)]
    return sorted(float(reduce(Fraction(3, 2) ** k)) for k in ks)


def plimit_reference(primes):
    ratios = {Fraction(1)}
    exps = range(-6, 7)
    for q in primes[1:3]:
        ratios = {r * Fraction(q) ** e for r in ratios for e in exps}
    return sorted(float(reduce(r)) for r in ratios)


def test_pythagorean_twelve_to_four_decimals():
    assert to_four_decimals(_kivolt.pythagorean_intervals()) == [
        1, 1.0535, 1.125, 1.1852, 1.2656, 1.3333, 1.4238, 1.5, 1.5802,
        1.6875, 1.7778, 1.8984]


@pytest.mark.parametrize('n', [0, 1, 2, 5, 7, 12, 19, 24, 53, 1000])
def test_pythagorean_sets_are_sorted_fifths_within_an_octave(n):
    ratios = _kivolt.pythagorean_intervals(bins_per_octave=n)
    assert ratios.dtype == np.float32 and ratios.shape == (n,)
    assert np.all(np.diff(ratios) >= 0)
    assert np.all((ratios >= 1) & (ratios < 2))
    np.testing.assert_allclose(ratios, pythagorean_reference(n), rtol=2e-5)


@pytest.mark.parametrize('p,n,expected', [
    (3, 12, [1, 1.0535, 1.125, 1.1852, 1.2656, 1.3333, 1.4047, 1.4238, 1.5,
             1.5802, 1.6875, 1.7778]),
    (5, 12, [1, 1.0047, 1.0114, 1.0125, 1.0173, 1.024, 1.0288, 1.03, 1.0356,
             1.0368, 1.0417, 1.0486]),
    (2, 12, [1.0]), (1, 12, []), (0, 12, []), (5, 0, []), (5, 1, [1.0]),
])
def test_plimit_sets_to_four_decimals(p, n, expected):
    ratios = _kivolt.plimit_intervals(p=p, bins_per_octave=n)
    assert ratios.dtype == np.float32
    assert to_four_decimals(ratios) == expected


@pytest.mark.parametrize('p,primes,count', [
    (3, [2, 3], 13), (4, [2, 3], 13), (5, [2, 3, 5], 169),
    (7, [2, 3, 5], 169), (10**12, [2, 3, 5], 169)])
def test_plimit_sets_hold_every_distinct_ratio_sorted(p, primes, count):
    ratios = _kivolt.plimit_intervals(p=p, bins_per_octave=500)
    assert ratios.shape == (count,)
    assert np.all(np.diff(ratios) > 0)
    np.testing.assert_allclose(ratios, plimit_reference(primes), rtol=1e-6)


def test_plimit_defaults_to_five_limit_twelve():
    np.testing.assert_array_equal(
        _kivolt.plimit_intervals(),
        _kivolt.plimit_intervals(p=5, bins_per_octave=12))


@pytest.mark.parametrize('n_bins,kwargs', [
    (3, {'intervals': [1.0, 1.5], 'bins_per_octave': 2}),
    (7, {'intervals': [1.0, 1.25, 1.5], 'bins_per_octave': 3, 'fmin': 55.0}),
    (5, {'intervals': [1.2], 'bins_per_octave': 2}),
    (14, {'intervals': np.array([1.0, 9 / 8, 5 / 4, 4 / 3, 3 / 2, 5 / 3,
                                 15 / 8])}),
    (0, {'intervals': []}),
])
def test_interval_frequencies_follow_the_float32_formula(n_bins, kwargs):
    fmin = f32(kwargs.get('fmin', 32.7))
    b = kwargs.get('bins_per_octave', 12)
    intervals = [f32(x) for x in kwargs['intervals']]
    expected = [f32(2.0 ** (i // b)) * fmin *
                (intervals[i % b] if i % b < len(intervals) else f32(1))
                for i in range(n_bins)]
    out = _kivolt.interval_frequencies(n_bins, **kwargs)
    assert out.dtype == np.float32 and out.shape == (n_bins,)
    np.testing.assert_array_equal(out, np.array(expected, dtype=f32))


def test_interval_frequencies_of_the_documented_example():
    np.testing.assert_allclose(
        _kivolt.interval_frequencies(3, intervals=[1.0, 1.5],
                                     bins_per_octave=2),
        [32.7, 49.05, 65.4], rtol=1e-6)


@pytest.mark.parametrize('n_bins', [0, 4])
def test_interval_frequencies_refuse_zero_bins_per_octave(n_bins):
    with pytest.raises(ValueError) as info:
        _kivolt.interval_frequencies(n_bins, intervals=[1.0],
                                     bins_per_octave=0)
    assert str(info.value).startswith('Invalid parameter `bins_per_octave`: ')


@pytest.mark.parametrize('call,error', [
    (lambda: _kivolt.interval_frequencies(3), TypeError),
    (lambda: _kivolt.interval_frequencies(3, intervals='1.5'), TypeError),
    (lambda: _kivolt.plimit_intervals(p=-1), OverflowError),
    (lambda: _kivolt.pythagorean_intervals(12), TypeError),
])
def test_bad_arguments(call, error):
    with pytest.raises(error):
        call()
