"""Notes and scale degrees of major and minor keys."""
import pytest

import _kivolt

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]

# Flat names where the tonic holds a lower-case 'b' or is "F", sharp names
# otherwise (hand-spelled).
SPELLINGS = {
    'C:major': 'C D E F G A B',
    'Db:major': 'Db Eb F Gb Ab Bb C',
    'D:major': 'D E F# G A B C#',
    'Eb:major': 'Eb F G Ab Bb C D',
    'E:major': 'E F# G# A B C# D#',
    'F:major': 'F G A Bb C D E',
    'F#:major': 'F# G# A# B C# D# F',
    'G:major': 'G A B C D E F#',
    'Ab:major': 'Ab Bb C Db Eb F G',
    'A:major': 'A B C# D E F# G#',
    'Bb:major': 'Bb C D Eb F G A',
    'B:major': 'B C# D# E F# G# A#',
    'C:minor': 'C D D# F G G# A#',
    'C#:minor': 'C# D# E F# G# A B',
    'D:minor': 'D E F G A A# C',
    'Eb:minor': 'Eb F Gb Ab Bb B Db',
    'E:minor': 'E F# G A B C D',
    'F:minor': 'F G Ab Bb C Db Eb',
    'F#:minor': 'F# G# A B C# D E',
    'G:minor': 'G A A# C D D# F',
    'G#:minor': 'G# A# B C# D# E F#',
    'A:minor': 'A B C D E F G',
    'Bb:minor': 'Bb C Db Eb F Gb Ab',
    'B:minor': 'B C# D E F# G A',
    # Spelling follows the tonic as written.
    'Bb:maj': 'Bb C D Eb F G A',
    'b:major': 'B Db Eb E Gb Ab Bb',
    'f:major': 'F G A A# C D E',
    'DB:major': 'C# D# F F# G# A# C',
    'db:MIN': 'Db Eb E Gb Ab A B',
    'C:MAJOR': 'C D E F G A B',
    'c:Min': 'C D D# F G G# A#',
}


@pytest.mark.parametrize('key,notes', SPELLINGS.items())
def test_key_to_notes_spells_every_key(key, notes):
    assert _kivolt.key_to_notes(key) == notes.split()


@pytest.mark.parametrize('key,degrees', [
    ('C:major', MAJOR), ('C:maj', MAJOR), ('a:MINOR', MINOR), ('A:min', MINOR),
    ('X:major', MAJOR), (':minor', MINOR)])
def test_key_to_degrees_ignores_the_tonic(key, degrees):
    assert _kivolt.key_to_degrees(key) == degrees


@pytest.mark.parametrize('key,param,reason', [
    ('C', 'key', "key must be 'note:mode', got 'C'"),
    ('', 'key', "key must be 'note:mode', got ''"),
    ('C:major:x', 'key', "key must be 'note:mode', got 'C:major:x'"),
    ('::', 'key', "key must be 'note:mode', got '::'"),
    (':', 'key', "unknown mode: ''"),
    ('C:dorian', 'key', "unknown mode: 'dorian'"),
    ('C:Dorian', 'key', "unknown mode: 'dorian'"),
    ('C: major', 'key', "unknown mode: ' major'"),
    ('H:dorian', 'key', "unknown mode: 'dorian'"),
])
def test_malformed_keys_and_modes_fail_in_both_functions(key, param, reason):
    for function in (_kivolt.key_to_notes, _kivolt.key_to_degrees):
        with pytest.raises(ValueError) as info:
            function(key)
        assert str(info.value) == f'Invalid parameter `{param}`: {reason}'


@pytest.mark.parametrize('tonic', ['H', 'E#', 'Cb', 'B#', 'Fb', 'C##', '',
                                   ' C', 'C ', 'Dbb', 'c\u266f'])
def test_key_to_notes_rejects_other_tonics(tonic):
    with pytest.raises(ValueError) as info:
        _kivolt.key_to_notes(tonic + ':major')
    assert str(info.value) == (
        f"Invalid parameter `note`: unknown note name: '{tonic}'")


def test_key_must_be_text():
    with pytest.raises(TypeError):
        _kivolt.key_to_notes(['C', 'major'])
