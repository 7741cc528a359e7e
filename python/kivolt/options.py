"""What a scan computes, and whether a stored row already holds it.

A scan computes its mode's own features plus the ones `--features` names;
a row stores, as its options, the features it was analysed with and the
versions of the catalogue's additions it carries. A row is up to date for a
scan when it holds every feature and addition the scan asks for, so a scan
that asks for less than a row holds never analyses it again (and never
loses the rest)."""
import functools
import json

import _kivolt

from kivolt import additions

# Keys of a row's options that are not the versions of additions.
ANALYSIS_KEYS = ('mode', 'features')


@functools.cache
def catalogue_rows():
    return tuple(_kivolt.feature_dependencies())


def feature_names():
    """The library's feature names in catalogue order."""
    return [row['name'] for row in catalogue_rows()]


def canonical(names):
    """Catalogue spellings of `names` (matched ASCII case-insensitively), in
    catalogue order, and the names that match none."""
    wanted = {name.lower() for name in names}
    known = [n for n in feature_names() if n.lower() in wanted]
    unknown = [n for n in names
               if n.lower() not in {k.lower() for k in known}]
    return known, unknown


def mode_features(mode):
    """The features `mode` computes when no feature is named."""
    if mode == 'compact':
        return []
    return [row['name'] for row in catalogue_rows()
            if not row['opt_in_only'] and (mode == 'full'
                                           or not row['full_only'])]


def scan_features(mode, named):
    """The features a scan in `mode` computes: the mode's own and the
    `named` ones, in catalogue order; None when none are named (the mode
    decides, as the library's own default)."""
    if not named:
        return None
    known, _ = canonical([*mode_features(mode), *named])
    return known


def options_key(mode, features):
    """The options of a row analysed in `mode` with `features` (as
    scan_features gives them) and the additions it requests, as stable
    text."""
    options = {'mode': mode,
               'features': sorted(features) if features is not None else None}
    options.update(additions.versions(mode, features))
    return json.dumps(options)


def feature_set(options):
    """The features a row with `options` (parsed) holds."""
    if options.get('features') is None:
        return set(mode_features(options.get('mode')))
    return set(options['features'])


def missing_features(stored_text, wanted_text):
    """The features a scan with options `wanted_text` asks for that a row
    with options `stored_text` lacks, in catalogue order."""
    lacking = (feature_set(json.loads(wanted_text))
               - feature_set(json.loads(stored_text)))
    return [name for name in feature_names() if name in lacking]


def covers(stored_text, wanted_text):
    """Whether a row with options `stored_text` holds everything a scan with
    options `wanted_text` asks for: its features, and its additions at this
    version."""
    stored, wanted = json.loads(stored_text), json.loads(wanted_text)
    return (feature_set(wanted) <= feature_set(stored)
            and all(stored.get(name) == version
                    for name, version in wanted.items()
                    if name not in ANALYSIS_KEYS))


def merged(stored_text, wanted_text):
    """The options of a row with `stored_text` once augmented by a scan
    with `wanted_text`: the features of both, the additions of both at the
    newer scan's versions."""
    stored, wanted = json.loads(stored_text), json.loads(wanted_text)
    features = feature_set(stored) | feature_set(wanted)
    options = {**stored, **wanted, 'mode': stored.get('mode'),
               'features': sorted(features)}
    return json.dumps(options)
