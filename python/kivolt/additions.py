"""Values the catalogue keeps beside the library's record, each measured
from the file when a scan requests it: the EBU R128 loudness of the file's
own channels (`loudness`), the Chromaprint fingerprint (`fingerprint`) and
the key and chord estimates (any scan that computes the record's key or
chords). The record's own fields stay as the library gives them."""
import json
import os
from concurrent.futures import ThreadPoolExecutor

from kivolt import chromaprint, reference_loudness, tonal_estimates


def feature(name):
    """Whether a scan's features name `name` (ASCII case-insensitively, as
    the library's do)."""
    return lambda mode, features: name in {f.lower() for f in features or ()}


# (whether a scan's mode and features (None: the mode decides) request it,
# the module that measures, its name in a row's options, the key whose
# presence shows that a record carries its values, the prefixes of the
# fields it stores)
ADDITIONS = [
    (feature('loudness'), reference_loudness, 'reference_loudness',
     'r128_integrated_lufs', ('r128_', 'replaygain2_')),
    (feature('fingerprint'), chromaprint, 'chromaprint', 'chromaprint',
     ('chromaprint',)),
    (tonal_estimates.requested, tonal_estimates, 'tonal_estimates',
     'key_estimate', ('key_estimate', 'chord_estimates',
                      'predominant_chord_estimate')),
]


def requested(mode, features):
    """(module, options name, key) of the additions a scan requests."""
    return [(module, name, key) for wanted, module, name, key, _ in ADDITIONS
            if wanted(mode, features)]


def fields():
    """Every field the additions store, in the order of ADDITIONS."""
    return [field for _, module, _, _, _ in ADDITIONS
            for field in module.FIELDS]


def carried_over(record, options):
    """The fields of a stored `record`, made with `options` (a row's
    options text), that stay when it is augmented: all but those of
    additions made by another version than this one's, which are measured
    again."""
    made = json.loads(options)
    stale = tuple(prefix for _, module, name, _, prefixes in ADDITIONS
                  if made.get(name, module.VERSION) != module.VERSION
                  for prefix in prefixes)
    return {field: value for field, value in record.items()
            if not field.startswith(stale)}


def unavailable(mode, features):
    """Why the additions a scan requests cannot be made here, or None."""
    for module, _, _ in requested(mode, features):
        if not module.available():
            return module.MISSING
    return None


def versions(mode, features):
    """{options name: version} of the additions a scan requests."""
    return {name: module.VERSION
            for module, name, _ in requested(mode, features)}


def add_missing(record, path, mode, features, decoded=None):
    """Adds to a result `record` the requested values it lacks; returns
    whether the file was read for any. `decoded` is what the analysis kept
    of its decode (see decode_rate): the R128 measurement and the analysis
    signal as `mono`, at `mono_sr` (chromaprint.SOURCE_RATE when not
    given), or halved for Chromaprint as its 16-bit samples, `mono_pcm16`.
    Error dicts are left alone."""
    if 'error_kind' in record:
        return False
    lacking = [module for module, _, key in requested(mode, features)
               if key not in record]
    if decoded is None:
        decoded = shared_decode(path, lacking)
    for module in lacking:
        module.add_to(record, path, decoded)
    return bool(lacking)


def decode_rate(mode, features):
    """How the analysis' own decode of a file serves the additions a scan
    requests, as (whether it measures the R128 values, the rate of the mono
    signal it keeps, 0 for none): the key estimates read the analysis
    signal (at chromaprint.SOURCE_RATE, the analysis' default), the
    fingerprint that signal halved (chromaprint.SAMPLE_RATE, which the
    analysis halves itself when nothing else reads the signal), the
    loudness the file's own channels. None when no addition reads the
    decode."""
    modules = [module for module, _, _ in requested(mode, features)]
    loudness = reference_loudness in modules
    if tonal_estimates in modules:
        rate = chromaprint.SOURCE_RATE
    elif chromaprint in modules:
        rate = chromaprint.SAMPLE_RATE
    else:
        rate = 0
    if not (loudness or rate):
        return None
    return loudness, rate


def shared_decode(path, modules):
    """The one decode of `path` that the loudness and the fingerprint share
    when both are wanted: the R128 measurement, with the analysis signal
    the fingerprint reads as `mono`; None when the loudness is not
    wanted."""
    if reference_loudness not in modules:
        return None
    if chromaprint not in modules:
        return reference_loudness.measure(path)
    return reference_loudness.measure(path, mono_sr=chromaprint.SOURCE_RATE)


def add_to_all(records, paths, mode, features, measurements=None):
    """add_missing for each record and path (with its measurement, when
    `measurements` holds one per path), several files at once: the decoding
    and the measuring mostly run outside the interpreter lock."""
    if not requested(mode, features):
        return
    if measurements is None:
        measurements = [None] * len(records)
    if len(records) == 1:
        add_missing(records[0], paths[0], mode, features, measurements[0])
        return
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        list(pool.map(add_missing, records, paths, [mode] * len(records),
                      [features] * len(records), measurements))
