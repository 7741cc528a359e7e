"""The key a catalogued track is tagged and mixed by, its spellings in
tags, and which keys sit next to each other on the Camelot wheel.

A row's `key_estimate` (kivolt.tonal_estimates) is preferred to the
record's own `key`: the record's key profile often takes a minor key for
its relative major, which is harmless on the wheel but wrong in a tag."""
from kivolt.tonal_estimates import TONICS, camelot

MODES = ('major', 'minor')
# Every Camelot code, minor keys (A) first.
CODES = [f'{number}{letter}' for letter in 'AB' for number in range(1, 13)]


def spelled(key):
    """Whether `key` is a key spelled as the library spells them ("A minor",
    "C# major")."""
    if not isinstance(key, str):
        return False
    words = key.split()
    return len(words) == 2 and words[0] in TONICS and words[1] in MODES


def best_key(record):
    """(key, the field it comes from): the row's `key_estimate` when it
    holds one, else the record's `key`; None when neither is a key."""
    for field in ('key_estimate', 'key'):
        if spelled(record.get(field)):
            return record[field], field
    return None


def initial_key(key):
    """The usual form of an initial-key tag: "Am" for A minor, "C#" for C#
    major."""
    tonic, mode = key.split()
    return tonic + ('m' if mode == 'minor' else '')


def wheel_position(code):
    """(number 1-12, letter A or B) of a Camelot code such as "8A"."""
    return int(code[:-1]), code[-1]


def adjacent(code, other):
    """Whether two Camelot codes mix: the same code, a number one step
    round the wheel in the same mode, or the relative major or minor (the
    same number)."""
    (number, letter), (other_number, other_letter) = (wheel_position(code),
                                                      wheel_position(other))
    if number == other_number:
        return True
    return letter == other_letter and (number - other_number) % 12 in (1, 11)


def camelot_of(record):
    """The Camelot code of the row's best key, or None."""
    found = best_key(record)
    return camelot(found[0]) if found else None
