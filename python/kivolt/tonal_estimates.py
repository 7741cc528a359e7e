"""The key and chord estimates of kivolt._estimates, kept beside the
record's own key and chords for the catalogue.

The record's `key` is the key profile method on the track's mean chroma,
and its `chord_events` match spectral-peak profiles to triads beat by
beat; both stay as the library gives them. The estimates read notes from a
tuned constant-Q spectrum with their partials credited to them, decode the
chords beat by beat with a model that knows the key, and take the key from
the chords, the bass and the opening and closing tonic as well as from the
profile. They are stored under names of their own, the chords on the
record's own beats."""
import _kivolt

from kivolt._estimates import estimate_chords, estimate_key

# The fields stored in a record.
FIELDS = ['key_estimate', 'key_estimate_camelot', 'key_estimate_confidence',
          'chord_estimates', 'predominant_chord_estimate',
          'key_estimate_error']

# Bumped when the stored estimates change, so that rows made before are
# estimated again.
VERSION = 1

MISSING = None

# Scans that compute the record's key or chords (the embedding takes both
# as inputs) store the estimates too.
FEATURES = {'key', 'key_candidates', 'chords', 'embedding'}
MODES = {'playlist', 'full'}

DEFAULT_SAMPLE_RATE = 22050
CAMELOT_MAJOR = ['8B', '3B', '10B', '5B', '12B', '7B', '2B', '9B', '4B', '11B',
                 '6B', '1B']
CAMELOT_MINOR = ['5A', '12A', '7A', '2A', '9A', '4A', '11A', '6A', '1A', '8A',
                 '3A', '10A']
TONICS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def available():
    return True


def requested(mode, features):
    """Whether a scan in `mode` with `features` (None: the mode decides)
    computes the record's key or chords."""
    if features is None:
        return (mode or '').lower() in MODES
    return any(f.lower() in FEATURES for f in features)


def camelot(key):
    """The Camelot code of a key spelled "A minor", "C# major"."""
    tonic, mode = key.split()
    table = CAMELOT_MINOR if mode == 'minor' else CAMELOT_MAJOR
    return table[TONICS.index(tonic)]


def predominant(chords):
    """The label that lasts longest in total (chords as stored), or None."""
    totals = {}
    for chord in chords:
        if chord['label'] != 'N':
            totals[chord['label']] = (totals.get(chord['label'], 0.0)
                                      + chord['end_sec'] - chord['start_sec'])
    return max(sorted(totals), key=totals.get) if totals else None


def estimates(y, sr, beats=None):
    """The stored form of the estimates of signal `y` at `sr`, the chords
    between `beats` (frame indices at hop 512) when given."""
    key, confidence = estimate_key(y, sr=sr)
    chords = [{'start_sec': start, 'end_sec': end, 'label': label}
              for start, end, label in estimate_chords(y, sr=sr, beats=beats)]
    return {
        'key_estimate': key,
        'key_estimate_camelot': camelot(key),
        'key_estimate_confidence': confidence,
        'chord_estimates': chords,
        'predominant_chord_estimate': predominant(chords),
    }


def add_to(record, path, decoded=None):
    """Adds the estimates of `path` to a result `record`, at the record's
    sample rate and on its beats, or `key_estimate_error` when the file
    cannot be read; the record's own fields stay as they are. `decoded` may
    hold the file's mono signal, decoded already, as `mono` at `mono_sr`
    (DEFAULT_SAMPLE_RATE when not given)."""
    sr = record.get('provenance', {}).get('sample_rate', DEFAULT_SAMPLE_RATE)
    try:
        if (decoded is not None and 'mono' in decoded
                and sr == decoded.get('mono_sr', DEFAULT_SAMPLE_RATE)):
            y = decoded['mono']
        else:
            y, sr = _kivolt.load(path, sr=sr)
        values = estimates(y, sr, record.get('beats') or None)
    except (OSError, ValueError, RuntimeError, NotImplementedError,
            MemoryError) as error:
        record['key_estimate_error'] = f'{type(error).__name__}: {error}'
        return
    for key, value in values.items():
        record.setdefault(key, value)


def relation(estimate, key):
    """How key `estimate` relates to `key` (both spelled "A minor"): "same",
    "relative" (the relative major or minor), "fifth" (a fifth above or
    below in the same mode) or "other"."""
    (e_tonic, e_mode), (k_tonic, k_mode) = estimate.split(), key.split()
    interval = (TONICS.index(e_tonic) - TONICS.index(k_tonic)) % 12
    if e_mode == k_mode:
        return ('same' if interval == 0 else 'fifth' if interval in (5, 7)
                else 'other')
    relative = interval == (3 if k_mode == 'minor' else 9)
    return 'relative' if relative else 'other'


def agreement(records):
    """Counts of the records with a key estimate (`estimated`) and of how
    it relates to the record's own key."""
    counts = {'estimated': 0, 'same': 0, 'relative': 0, 'fifth': 0,
              'other': 0}
    for record in records:
        if 'key_estimate' not in record or 'key' not in record:
            continue
        counts['estimated'] += 1
        counts[relation(record['key_estimate'], record['key'])] += 1
    return counts
