"""Reading the record of a catalogue row that may be damaged: cut short,
`null`, a list, nested past the parser's depth, or holding a field of the
wrong type (by a crash while it was written, a disk error, or a hand edit).
Such a record is refused with a reason, so that one bad row costs a command
that row and never the rest of the catalogue."""
import json


class DamagedRow(Exception):
    """A row that cannot be used; the text says what is wrong with it."""


class Kind:
    """What a field must hold: `phrase` for the message, `test` to check."""

    def __init__(self, phrase, test):
        self.phrase = phrase
        self.test = test


def is_number(value):
    # Stored records hold None where the analysis gave NaN or infinity.
    return value is None or (isinstance(value, (int, float))
                             and not isinstance(value, bool))


def spans(**fields):
    """A list of objects each holding `fields` of their kinds."""
    return Kind('a list of objects with ' + ', '.join(fields),
                lambda value: isinstance(value, list) and all(
                    isinstance(item, dict)
                    and all(name in item and kind.test(item[name])
                            for name, kind in fields.items())
                    for item in value))


NUMBER = Kind('a number', is_number)
TEXT = Kind('text', lambda value: isinstance(value, str))
NUMBERS = Kind('a list of numbers', lambda value: isinstance(value, list)
               and all(map(is_number, value)))
PROVENANCE = Kind('an object with a numeric hop_length and sample_rate',
                  lambda value: isinstance(value, dict) and all(
                      is_number(value.get(name))
                      for name in ('hop_length', 'sample_rate')))
KEY_CANDIDATES = Kind('a list of [key, code, score] triples',
                      lambda value: isinstance(value, list) and all(
                          isinstance(item, list) and len(item) == 3
                          and TEXT.test(item[0]) and TEXT.test(item[1])
                          and is_number(item[2]) for item in value))
SPANS = spans(start_sec=NUMBER, end_sec=NUMBER)
CHORDS = spans(label=TEXT, start_sec=NUMBER, end_sec=NUMBER)

# The fields the commands compute with or draw, and what each must hold;
# the rest are only copied out, which any JSON value allows.
FIELD_KINDS = {
    **dict.fromkeys(('path', 'error', 'error_kind', 'key', 'key_camelot',
                     'key_estimate', 'key_estimate_camelot', 'chromaprint',
                     'fingerprint'), TEXT),
    **dict.fromkeys(('duration_sec', 'bpm', 'energy', 'danceability',
                     'loudness_lufs', 'r128_integrated_lufs',
                     'replaygain2_track_peak', 'energy_curve_hop_sec',
                     'intro_end_sec', 'outro_start_sec',
                     'key_estimate_confidence'), NUMBER),
    **dict.fromkeys(('beats', 'downbeats', 'onset_frames', 'loudness_curve',
                     'energy_curve', 'tempo_curve'), NUMBERS),
    'provenance': PROVENANCE,
    'key_candidates': KEY_CANDIDATES,
    'segments': SPANS,
    'chord_events': CHORDS,
    'chord_estimates': CHORDS,
}

JSON_TYPES = {type(None): 'null', list: 'a list', str: 'text', bool: 'true '
              'or false', int: 'a number', float: 'a number'}


def record_of(text):
    """The record dict that a row's record column `text` holds; DamagedRow
    saying what is wrong otherwise."""
    if not isinstance(text, str):
        raise DamagedRow('the record is missing' if text is None
                         else 'the record is not text')
    try:
        record = json.loads(text)
    except RecursionError:
        raise DamagedRow('the record is nested too deeply') from None
    except ValueError as error:
        raise DamagedRow(f'the record is not valid JSON ({error})') from None
    if not isinstance(record, dict):
        raise DamagedRow(f'the record is {JSON_TYPES[type(record)]}, not an '
                         'object')
    for field, kind in FIELD_KINDS.items():
        if field in record and not kind.test(record[field]):
            raise DamagedRow(f'its field {field!r} is not {kind.phrase}')
    return record
