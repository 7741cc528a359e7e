"""Values the catalogue keeps beside the library's record, each measured
from the file when its feature is requested: the EBU R128 loudness of the
file's own channels (`loudness`) and the Chromaprint fingerprint
(`fingerprint`). The record's own fields stay as the library gives them."""
import os
from concurrent.futures import ThreadPoolExecutor

from kivolt import chromaprint, reference_loudness

# (the feature that requests it, the module that measures, its name in a
# row's options, the key whose presence shows that a record carries its
# values)
ADDITIONS = [
    ('loudness', reference_loudness, 'reference_loudness',
     'r128_integrated_lufs'),
    ('fingerprint', chromaprint, 'chromaprint', 'chromaprint'),
]


def requested(features):
    """(module, options name, key) of the additions `features` request
    (names match ASCII case-insensitively, as the library's do)."""
    names = {f.lower() for f in features or ()}
    return [(module, name, key) for feature, module, name, key in ADDITIONS
            if feature in names]


def unavailable(features):
    """Why the additions that `features` request cannot be made here, or
    None."""
    for module, _, _ in requested(features):
        if not module.available():
            return module.MISSING
    return None


def versions(features):
    """{options name: version} of the additions `features` request."""
    return {name: module.VERSION for module, name, _ in requested(features)}


def add_missing(record, path, features):
    """Adds to a result `record` the requested values it lacks; returns
    whether the file was read for any. Error dicts are left alone."""
    if 'error_kind' in record:
        return False
    read = False
    for module, _, key in requested(features):
        if key not in record:
            module.add_to(record, path)
            read = True
    return read


def add_to_all(records, paths, features):
    """add_missing for each record and path, several files at once: the
    decoding and the measuring mostly run outside the interpreter lock."""
    if not requested(features):
        return
    if len(records) == 1:
        add_missing(records[0], paths[0], features)
        return
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        list(pool.map(add_missing, records, paths,
                      [features] * len(records)))
