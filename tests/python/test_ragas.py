"""The 72 melakartas and the 10 thaats."""
import numpy as np
import pytest

import _kivolt

CARNATIC = ['Sa', 'Ri1', 'Ri2', 'Ga1', 'Ga2', 'Ma1', 'Ma2', 'Pa', 'Da1',
            'Da2', 'Ni1', 'Ni2']

# Well-known melakartas, their numbers and scales.
NAMED_MELAS = [
    (1, 'Kanakangi', [0, 1, 2, 5, 7, 8, 9]),
    (8, 'Hanumatodi', [0, 1, 3, 5, 7, 8, 10]),
    (15, 'Mayamalavagowla', [0, 1, 4, 5, 7, 8, 11]),
    (20, 'Natabhairavi', [0, 2, 3, 5, 7, 8, 10]),
    (22, 'Kharaharapriya', [0, 2, 3, 5, 7, 9, 10]),
    (28, 'Harikambhoji', [0, 2, 4, 5, 7, 9, 10]),
    (29, 'Dheerasankarabharanam', [0, 2, 4, 5, 7, 9, 11]),
    (36, 'Chalanata', [0, 3, 4, 5, 7, 10, 11]),
    (37, 'Salagam', [0, 1, 2, 6, 7, 8, 9]),
    (51, 'Kamavardhini', [0, 1, 4, 6, 7, 8, 11]),
    (65, 'Mechakalyani', [0, 2, 4, 6, 7, 9, 11]),
    (72, 'Rasikapriya', [0, 3, 4, 6, 7, 10, 11]),
]


@pytest.mark.parametrize('mela,name,degrees', NAMED_MELAS)
def test_named_melakartas(mela, name, degrees):
    assert _kivolt.mela_to_degrees(mela) == degrees
    assert _kivolt.mela_to_svara(mela) == [CARNATIC[d] for d in degrees]
    assert _kivolt.list_mela()[mela - 1] == name


def test_all_72_melakartas_are_distinct_scales_in_traditional_order():
    scales = [_kivolt.mela_to_degrees(m) for m in range(1, 73)]
    assert len({tuple(s) for s in scales}) == 72
    for m, s in enumerate(scales, start=1):
        assert s[0] == 0 and s[4] == 7 and s == sorted(s)
        assert s[3] == (5 if m <= 36 else 6)
        assert _kivolt.mela_to_svara(m) == [CARNATIC[d] for d in s]
        # The prati madhyama half repeats the suddha half with Ma raised.
        if m > 36:
            assert s[:3] + s[4:] == (scales[m - 37][:3] + scales[m - 37][4:])
    # Within each group of six, the dha/ni pair walks its six forms.
    dha_ni = [(s[5], s[6]) for s in scales[:6]]
    assert dha_ni == [(8, 9), (8, 10), (8, 11), (9, 10), (9, 11), (10, 11)]


def test_list_mela():
    names = _kivolt.list_mela()
    assert len(names) == 72 == len(set(names))
    assert names[0] == 'Kanakangi' and names[-1] == 'Rasikapriya'
    assert _kivolt.list_mela() is not names


@pytest.mark.parametrize('mela', [0, 73, 1000, 2**64 - 1])
def test_melakarta_numbers_outside_1_to_72_fail(mela):
    for function in (_kivolt.mela_to_degrees, _kivolt.mela_to_svara):
        with pytest.raises(ValueError) as info:
            function(mela)
        assert str(info.value) == (
            f'Invalid parameter `mela`: melakarta number must be 1-72, '
            f'got {mela}')


def test_melakarta_numbers_are_unsigned_integers():
    with pytest.raises(OverflowError):
        _kivolt.mela_to_degrees(-1)
    with pytest.raises(TypeError):
        _kivolt.mela_to_degrees(15.0)
    assert _kivolt.mela_to_degrees(np.uint8(15)) == [0, 1, 4, 5, 7, 8, 11]


THAATS = [
    ('Bilaval', [0, 2, 4, 5, 7, 9, 11]), ('Khamaj', [0, 2, 4, 5, 7, 9, 10]),
    ('Kafi', [0, 2, 3, 5, 7, 9, 10]), ('Asavari', [0, 2, 3, 5, 7, 8, 10]),
    ('Bhairavi', [0, 1, 3, 5, 7, 8, 10]), ('Bhairav', [0, 1, 4, 5, 7, 9, 11]),
    ('Kalyan', [0, 2, 4, 6, 7, 9, 11]), ('Marva', [0, 1, 4, 6, 7, 9, 11]),
    ('Poorvi', [0, 1, 4, 6, 7, 8, 11]), ('Todi', [0, 1, 3, 6, 7, 8, 11])]


def test_list_thaat_names_the_ten_thaats_in_order():
    assert _kivolt.list_thaat() == [name for name, _ in THAATS]


@pytest.mark.parametrize('name,degrees', THAATS)
def test_thaat_to_degrees_ignores_ascii_case(name, degrees):
    for spelling in (name, name.lower(), name.upper()):
        assert _kivolt.thaat_to_degrees(spelling) == degrees


@pytest.mark.parametrize('thaat', ['Yaman', '', 'Kalyan ', 'Bhairav i',
                                   'K\u00e1fi'])
def test_unknown_thaats_fail(thaat):
    with pytest.raises(ValueError) as info:
        _kivolt.thaat_to_degrees(thaat)
    assert str(info.value) == (
        f"Invalid parameter `thaat`: unknown thaat: '{thaat}'")


def test_listings_take_no_arguments():
    with pytest.raises(TypeError):
        _kivolt.list_mela(1)
    with pytest.raises(TypeError):
        _kivolt.list_thaat(x=1)
