"""The forms a stored record takes outside the catalogue: CSV cells with
numbers people can read, JSON lines that are valid UTF-8 whatever the file
names, and the beat, downbeat and onset times in seconds beside the
record's frame indices."""
import base64
import os

from kivolt import additions
from kivolt.catalogue import to_json

# Every field of the library's record, in its order.
RECORD_FIELDS = [
    'provenance', 'duration_sec', 'bpm', 'bpm_raw', 'bpm_confidence',
    'bpm_candidates', 'n_beats', 'beats', 'onset_frames', 'rms_mean',
    'rms_max', 'loudness_lufs', 'dynamic_range_db', 'true_peak_db',
    'replaygain_db', 'loudness_curve', 'loudness_momentary_max_db',
    'loudness_range_lu', 'spectral_centroid_mean', 'zero_crossing_rate',
    'onset_density', 'spectral_bandwidth_mean', 'spectral_rolloff_mean',
    'spectral_flatness_mean', 'spectral_contrast_mean', 'mfcc_mean',
    'chroma_mean', 'tempo_curve', 'tempo_variability', 'time_signature',
    'time_signature_confidence', 'chord_sequence', 'chord_events',
    'chord_change_rate', 'predominant_chord', 'dissonance', 'energy',
    'danceability', 'key', 'key_confidence', 'key_camelot', 'valence',
    'acousticness', 'embedding', 'embedding_version', 'aggression_score',
    'aggression_confidence', 'aggression_forcefulness', 'aggression_harshness',
    'aggression_tension', 'aggression_rhythm', 'mood_happy', 'mood_aggressive',
    'mood_relaxed', 'mood_sad', 'instrumentalness', 'genre',
    'genre_confidence', 'grid_offset_sec', 'downbeats', 'grid_stability',
    'energy_curve', 'energy_curve_hop_sec', 'segments', 'intro_end_sec',
    'outro_start_sec', 'energy_level', 'leading_silence_sec',
    'trailing_silence_sec', 'key_candidates', 'vocalness', 'fingerprint',
    'fingerprint_version', 'tags']
# The catalogue's own: the file, and what an error row holds.
ROW_FIELDS = ['path', 'path_bytes', 'error', 'error_kind']
# Frame-index fields and the fields of their times in seconds.
TIME_FIELDS = {'beats': 'beat_times', 'downbeats': 'downbeat_times',
               'onset_frames': 'onset_times'}
# The default CSV columns, of which those that some row holds are written.
DEFAULT_FIELDS = ['path', 'duration_sec', 'bpm', 'key', 'key_estimate',
                  'r128_integrated_lufs', 'loudness_lufs', 'energy',
                  'danceability', 'error_kind']
# Significant digits of numbers in CSV cells (a float32 holds about seven,
# the last of which are noise of the arithmetic), and the decimals of
# seconds (a millisecond is far finer than any time the library reports).
SIGNIFICANT_DIGITS = 5
TIME_DECIMALS = 3


def field_names():
    """Every field an export may name."""
    return [*ROW_FIELDS, *RECORD_FIELDS, *TIME_FIELDS.values(),
            *additions.fields()]


def with_times(record):
    """`record` with the times in seconds of its frame-index fields beside
    them."""
    provenance = record.get('provenance') or {}
    hop, rate = provenance.get('hop_length'), provenance.get('sample_rate')
    if not hop or not rate:
        return record
    timed = dict(record)
    for frames, times in TIME_FIELDS.items():
        if frames in record:
            timed[times] = [round(f * hop / rate, TIME_DECIMALS)
                            for f in record[frames]]
    return timed


def portable(record):
    """`record` with a path that is valid UTF-8: a name that is not keeps
    its raw bytes, Base64-encoded, in `path_bytes`, and its path shows each
    undecodable byte as U+FFFD."""
    path = record.get('path')
    if not isinstance(path, str):
        return record
    raw = os.fsencode(path)
    try:
        raw.decode('utf-8')
        return record
    except UnicodeDecodeError:
        pass
    return {**record, 'path': raw.decode('utf-8', 'replace'),
            'path_bytes': base64.b64encode(raw).decode('ascii')}


def json_line(record):
    """One JSON line of an export."""
    return to_json(portable(with_times(record)), ensure_ascii=False)


def readable(value, seconds=False):
    """`value` with its floats, at any depth, rounded for people: seconds
    to the millisecond, other numbers to SIGNIFICANT_DIGITS."""
    if isinstance(value, float):
        return (round(value, TIME_DECIMALS) if seconds
                else float(f'{value:.{SIGNIFICANT_DIGITS}g}'))
    if isinstance(value, dict):
        return {key: readable(item, seconds or key.endswith('_sec'))
                for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [readable(item, seconds) for item in value]
    return value


def cell(record, field):
    """The CSV cell of `field`: empty when absent, lists and dicts as JSON,
    numbers rounded as `readable` does."""
    if field not in record or record[field] is None:
        return ''
    seconds = field.endswith('_sec') or field in TIME_FIELDS.values()
    value = readable(record[field], seconds)
    if isinstance(value, (list, dict)):
        return to_json(value, ensure_ascii=False)
    if isinstance(value, float):
        return repr(value)
    return value


def default_fields(records):
    """The default columns that some row of `records` holds."""
    held = set()
    for record in records:
        held.update(record)
    return [field for field in DEFAULT_FIELDS if field in held]
