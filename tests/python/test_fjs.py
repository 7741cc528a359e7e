"""Interval names of frequency ratios."""
import pytest

import _kivolt

ALL_NAMES = [
    (1.0, 'P1'), (16 / 15, 'm2'), (9 / 8, 'M2'), (6 / 5, 'm3'), (5 / 4, 'M3'),
    (4 / 3, 'P4'), (45 / 32, 'A4'), (3 / 2, 'P5'), (8 / 5, 'm6'),
    (5 / 3, 'M6'), (9 / 5, 'm7'), (15 / 8, 'M7')]
MAJOR_AND_PERFECT = {'P1', 'M2', 'M3', 'P4', 'P5', 'M6', 'M7'}


@pytest.mark.parametrize('ratio,name', ALL_NAMES)
def test_hz_to_fjs_names_all_twelve_ratios_in_any_octave(ratio, name):
    ref = 261.63
    for octave in (-2, 0, 1, 3):
        assert _kivolt.hz_to_fjs(ref * ratio * 2.0**octave) == name
        assert _kivolt.hz_to_fjs(100.0 * ratio * 2.0**octave,
                                 ref_freq=100.0) == name


@pytest.mark.parametrize('ratio,name', ALL_NAMES)
def test_interval_to_fjs_names_only_unison_perfect_and_major(ratio, name):
    expected = name if name in MAJOR_AND_PERFECT else f'{ratio:.4f}'
    assert _kivolt.interval_to_fjs(ratio) == expected
    assert _kivolt.interval_to_fjs(ratio * 4) == expected


@pytest.mark.parametrize('call,expected', [
    (lambda: _kivolt.interval_to_fjs(1.5), 'P5'),
    (lambda: _kivolt.interval_to_fjs(3.0), 'P5'),
    (lambda: _kivolt.interval_to_fjs(0.75), 'P5'),
    (lambda: _kivolt.interval_to_fjs(5 / 4), 'M3'),
    (lambda: _kivolt.interval_to_fjs(7 / 4), '1.7500'),
    (lambda: _kivolt.interval_to_fjs(1.2), '1.2000'),
    (lambda: _kivolt.interval_to_fjs(1.509), 'P5'),
    (lambda: _kivolt.interval_to_fjs(1.511), '1.5110'),
    (lambda: _kivolt.interval_to_fjs(2), 'P1'),
    (lambda: _kivolt.hz_to_fjs(392.445), 'P5'),
    (lambda: _kivolt.hz_to_fjs(313.956), 'm3'),
    (lambda: _kivolt.hz_to_fjs(275.0), '1.0511'),
    (lambda: _kivolt.hz_to_fjs(261.63 * 7 / 4), '1.7500'),
    (lambda: _kivolt.hz_to_fjs(327.0375), 'M3'),
])
def test_names_of_examples(call, expected):
    assert call() == expected


@pytest.mark.parametrize('call', [
    lambda: _kivolt.interval_to_fjs(0),
    lambda: _kivolt.interval_to_fjs(-1.5),
    lambda: _kivolt.interval_to_fjs(float('nan')),
    lambda: _kivolt.interval_to_fjs(float('inf')),
    lambda: _kivolt.interval_to_fjs(1e-50),
    lambda: _kivolt.hz_to_fjs(0.0),
    lambda: _kivolt.hz_to_fjs(440.0, ref_freq=0.0),
    lambda: _kivolt.hz_to_fjs(-440.0),
    lambda: _kivolt.hz_to_fjs(float('nan')),
    lambda: _kivolt.hz_to_fjs(3e38, ref_freq=1e-38),
])
def test_unusable_ratios_have_no_name(call):
    assert call() == ''


def test_ratio_must_be_real():
    with pytest.raises(TypeError):
        _kivolt.interval_to_fjs('1.5')
