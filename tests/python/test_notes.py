"""Note names, MIDI numbers and frequencies, and the circle of fifths."""
import numpy as np
import pytest

import _kivolt

SHARPS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B']


@pytest.mark.parametrize('note,midi', [
    ('A4', 69), ('C4', 60), ('  c#4 ', 61), ('B#3', 60), ('Cb4', 59),
    ('C-1', 0), ('Bb-1', 10), ('C##4', 62), ('Cbb4', 58), ('e#4', 65),
    ('bb3', 58), ('G+3', 55), ('A004', 69), ('\t\u3000A4\u00a0\n', 69),
    ('C#b#4', 61), ('G9', 127), ('C-2147483648', -2147483648 * 12 + 12),
    ('B2147483647', 2147483647 * 12 + 23)])
def test_note_to_midi_reads_letter_accidentals_and_octave(note, midi):
    result = _kivolt.note_to_midi(note)
    assert type(result) is float
    assert result == np.float32(midi)


@pytest.mark.parametrize('note,reason', [
    ('', 'empty note string'),
    ('   \t', 'empty note string'),
    ('H4', "invalid note name: 'H4'"),
    (' h4 ', "invalid note name: 'h4'"),
    ('4C', "invalid note name: '4C'"),
    ('#4', "invalid note name: '#4'"),
    ('\u00e94', "invalid note name: '\u00e94'"),
    ('C', "invalid octave in note: 'C'"),
    ('C#', "invalid octave in note: 'C#'"),
    ('CB4', "invalid octave in note: 'CB4'"),
    ('C 4', "invalid octave in note: 'C 4'"),
    ('C4.5', "invalid octave in note: 'C4.5'"),
    ('C4+50', "invalid octave in note: 'C4+50'"),
    ('C+', "invalid octave in note: 'C+'"),
    ('C-', "invalid octave in note: 'C-'"),
    ('C--1', "invalid octave in note: 'C--1'"),
    ('C+-1', "invalid octave in note: 'C+-1'"),
    ('C2147483648', "invalid octave in note: 'C2147483648'"),
    ('C-2147483649', "invalid octave in note: 'C-2147483649'"),
    ('C99999999999999999999999', "invalid octave in note: "
                                 "'C99999999999999999999999'"),
    ('C\u0664', "invalid octave in note: 'C\u0664'"),
])
def test_note_to_midi_rejects_what_it_cannot_read(note, reason):
    for function in (_kivolt.note_to_midi, _kivolt.note_to_hz):
        with pytest.raises(ValueError) as info:
            function(note)
        assert str(info.value) == f'Invalid parameter `note`: {reason}'


@pytest.mark.parametrize('note,kwargs,hz', [
    ('A4', {}, 440.0), ('A4', {'a4': 432}, 432.0), ('A5', {}, 880.0),
    ('A4', {'a4': None}, 440.0), ('A3', {'a4': 442.0}, 221.0)])
def test_note_to_hz(note, kwargs, hz):
    assert _kivolt.note_to_hz(note, **kwargs) == hz


def test_note_to_hz_is_midi_to_hz_of_the_note_for_every_midi_note():
    for m in range(128):
        name = SHARPS[m % 12] + str(m // 12 - 1)
        assert _kivolt.note_to_hz(name) == _kivolt.midi_to_hz(m)
        assert _kivolt.note_to_hz(name, a4=415.0) == \
            _kivolt.midi_to_hz(m, a4=415.0)


@pytest.mark.parametrize('midi,name', [
    (69, 'A4'), (60.5, 'C#4'), (59.5, 'C4'), (-1, 'B-2'), (-0.5, 'B-2'),
    (-12, 'C-2'), (-13, 'B-3'), (0, 'C-1'), (127, 'G9'), (1e9, 'E83333332'),
    (float('nan'), ''), (float('inf'), ''), (float('-inf'), ''),
    (1e30, ''), (-1e30, '')])
def test_midi_to_note(midi, name):
    assert _kivolt.midi_to_note(midi) == name


def test_every_midi_note_round_trips_through_its_name():
    for m in range(128):
        assert _kivolt.note_to_midi(_kivolt.midi_to_note(m)) == m


@pytest.mark.parametrize('octave', range(-1, 10))
def test_names_round_trip_through_their_frequency(octave):
    for sharp, flat in zip(SHARPS, FLATS):
        hz = _kivolt.note_to_hz(sharp + str(octave))
        assert _kivolt.hz_to_note(hz) == sharp + str(octave)
        # Names come back in sharp spelling.
        assert _kivolt.hz_to_note(_kivolt.note_to_hz(flat + str(octave))) == \
            sharp + str(octave)
        assert _kivolt.hz_to_note(_kivolt.note_to_hz(
            sharp + str(octave), a4=415.3), a4=415.3) == sharp + str(octave)


@pytest.mark.parametrize('freq,kwargs,name', [
    (440, {}, 'A4'), (432, {'a4': 432.0}, 'A4'), (452.0, {}, 'A4'),
    (453.5, {}, 'A#4'), (8.1758, {}, 'C-1'), (0, {}, ''), (-3, {}, ''),
    (float('nan'), {}, ''), (float('inf'), {}, ''), (440, {'a4': 0.0}, ''),
    (440, {'a4': -440.0}, '')])
def test_hz_to_note(freq, kwargs, name):
    assert _kivolt.hz_to_note(freq, **kwargs) == name


@pytest.mark.parametrize('fifths,name', [
    (0, 'C'), (1, 'G'), (-1, 'F'), (2, 'D'), (-3, 'D#'), (6, 'F#'),
    (-6, 'F#'), (12, 'C'), (2**31 - 1, SHARPS[(7 * (2**31 - 1)) % 12]),
    (-2**31, SHARPS[(7 * -2**31) % 12]), (306783379, SHARPS[(7 * 306783379) % 12])])
def test_fifths_to_note(fifths, name):
    assert _kivolt.fifths_to_note(fifths) == name


@pytest.mark.parametrize('fifths', [2**31, -2**31 - 1, 2**70])
def test_fifths_beyond_32_bits_overflow(fifths):
    with pytest.raises(OverflowError,
                       match='out of range integral type conversion attempted'):
        _kivolt.fifths_to_note(fifths)


@pytest.mark.parametrize('call', [
    lambda: _kivolt.note_to_midi(60),
    lambda: _kivolt.note_to_midi(b'A4'),
    lambda: _kivolt.midi_to_note('A4'),
    lambda: _kivolt.midi_to_note([1.0, 2.0]),
    lambda: _kivolt.fifths_to_note(1.0),
    lambda: _kivolt.note_to_hz('A4', 440.0),
])
def test_arguments_of_other_types_are_refused(call):
    with pytest.raises(TypeError):
        call()
