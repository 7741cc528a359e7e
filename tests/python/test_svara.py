"""Svara names in Carnatic and Hindustani spelling relative to Sa."""
import pytest

import _kivolt

CARNATIC = ['Sa', 'Ri1', 'Ri2', 'Ga1', 'Ga2', 'Ma1', 'Ma2', 'Pa', 'Da1',
            'Da2', 'Ni1', 'Ni2']
HINDUSTANI = ['Sa', 're', 'Re', 'ga', 'Ga', 'ma', 'Ma', 'Pa', 'dha', 'Dha',
              'ni', 'Ni']
STYLES = [
    (CARNATIC, _kivolt.hz_to_svara_c, _kivolt.midi_to_svara_c,
     _kivolt.note_to_svara_c),
    (HINDUSTANI, _kivolt.hz_to_svara_h, _kivolt.midi_to_svara_h,
     _kivolt.note_to_svara_h),
]
NOTES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


@pytest.mark.parametrize('names,hz_to,midi_to,note_to', STYLES)
@pytest.mark.parametrize('sa_midi', [60, 62, 55, 69.3])
def test_every_semitone_from_every_sa_in_any_octave(names, hz_to, midi_to,
                                                    note_to, sa_midi):
    sa_hz = 440.0 * 2.0 ** ((sa_midi - 69) / 12)
    for semitone in range(-24, 25):
        name = names[semitone % 12]
        assert midi_to(sa_midi + semitone, sa=sa_midi) == name
        assert hz_to(sa_hz * 2.0 ** (semitone / 12), sa=sa_hz) == name
        # Within a quarter tone the nearest semitone names the pitch.
        assert hz_to(sa_hz * 2.0 ** ((semitone + 0.4) / 12), sa=sa_hz) == name


@pytest.mark.parametrize('names,hz_to,midi_to,note_to', STYLES)
def test_note_names_against_any_sa(names, hz_to, midi_to, note_to):
    for sa in ['C4', 'D3', 'Bb2']:
        sa_midi = _kivolt.note_to_midi(sa)
        for octave in (2, 4, 5):
            for note in NOTES:
                name = note + str(octave)
                expected = names[int(_kivolt.note_to_midi(name) - sa_midi) % 12]
                assert note_to(name, sa=sa) == expected


@pytest.mark.parametrize('call,expected', [
    (lambda: _kivolt.midi_to_svara_h(67), 'Pa'),
    (lambda: _kivolt.midi_to_svara_c(61), 'Ri1'),
    (lambda: _kivolt.midi_to_svara_h(59), 'Ni'),
    (lambda: _kivolt.hz_to_svara_h(261.63 * 1.5), 'Pa'),
    (lambda: _kivolt.note_to_svara_h('D4', sa='D3'), 'Sa'),
    (lambda: _kivolt.note_to_svara_c('F#4'), 'Ma2'),
    (lambda: _kivolt.midi_to_svara_c(62, abbr=False), 'Ri2'),
    (lambda: _kivolt.hz_to_svara_c(0), ''),
    (lambda: _kivolt.hz_to_svara_h(-440.0), ''),
    (lambda: _kivolt.hz_to_svara_h(440.0, sa=0.0), ''),
    (lambda: _kivolt.hz_to_svara_h(float('nan')), ''),
    (lambda: _kivolt.hz_to_svara_h(float('inf')), ''),
    (lambda: _kivolt.hz_to_svara_c(440.0, sa=float('nan')), ''),
    (lambda: _kivolt.hz_to_svara_c(3e38, sa=1e-38), ''),
    (lambda: _kivolt.midi_to_svara_c(float('nan')), ''),
    (lambda: _kivolt.midi_to_svara_h(1e9), ''),
])
def test_named_pitches_and_pitches_without_a_name(call, expected):
    assert call() == expected


@pytest.mark.parametrize('note,sa,reason', [
    ('X4', 'C4', "invalid note name: 'X4'"),
    ('X4', 'Y4', "invalid note name: 'X4'"),
    ('C4', 'C', "invalid octave in note: 'C'"),
    ('', 'C4', 'empty note string'),
])
def test_note_to_svara_raises_the_first_failing_name(note, sa, reason):
    for function in (_kivolt.note_to_svara_c, _kivolt.note_to_svara_h):
        with pytest.raises(ValueError) as info:
            function(note, sa=sa)
        assert str(info.value) == f'Invalid parameter `note`: {reason}'


@pytest.mark.parametrize('call', [
    lambda: _kivolt.midi_to_svara_c(60, abbr=1),
    lambda: _kivolt.hz_to_svara_h(440.0, abbr=None),
    lambda: _kivolt.note_to_svara_c('C4', sa=60),
    lambda: _kivolt.hz_to_svara_c('440'),
])
def test_arguments_of_other_types_are_refused(call):
    with pytest.raises(TypeError):
        call()
