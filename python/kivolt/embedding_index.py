"""The catalogue's embeddings as one matrix, for `kivolt similar` and
`kivolt playlist`: the weighted distance of the library's
`embedding_distance` from one track to every other at once, with NumPy,
and beside it each track's tempo, energy and Camelot key, which decide
whether two tracks mix.

Reading every row's record takes seconds on a large catalogue (a record
holds its beats, onsets and curves too), so the matrix is kept beside the
catalogue (CATALOGUE.embeddings.npz) with the catalogue's stamp, and made
again from the rows when the stamp no longer matches. Only embeddings of
the library's current layout version are compared."""
import functools
import os
import zipfile

import numpy as np

import _kivolt

from kivolt.mixing_keys import CODES, camelot_of
from kivolt.output import replacement

SUFFIX = '.embeddings.npz'


@functools.cache
def weights(profile):
    """Each index's weight over the sum of all for `profile`, read from the
    library's own distance (the distance from zero of the i-th unit vector
    is the square root of that share), so that both weigh alike."""
    zero = [0.0] * _kivolt.EMBEDDING_DIM
    shares = []
    for i in range(_kivolt.EMBEDDING_DIM):
        unit = zero.copy()
        unit[i] = 1.0
        shares.append(_kivolt.embedding_distance(unit, zero,
                                                 profile=profile) ** 2)
    return np.array(shares, dtype=np.float32)


def embedding_of(record):
    """The row's embedding as 32-bit floats (stored nulls, the analysis'
    non-finite values, read as 0 as the library reads them), or None when
    it holds none of the current layout."""
    embedding = record.get('embedding')
    if (record.get('embedding_version') != _kivolt.SIMILARITY_VERSION
            or not isinstance(embedding, list)
            or len(embedding) != _kivolt.EMBEDDING_DIM):
        return None
    return np.array([v if isinstance(v, (int, float)) else 0.0
                     for v in embedding], dtype=np.float32)


def number(value):
    return value if isinstance(value, (int, float)) else np.nan


def mixing_values(record):
    """(bpm, energy, index of the Camelot code in CODES) of a row; NaN and
    -1 where it holds none."""
    code = camelot_of(record)
    return (number(record.get('bpm')), number(record.get('energy')),
            CODES.index(code) if code else -1)


class EmbeddingIndex:
    def __init__(self, paths, matrix, bpm, energy, key):
        self.paths = paths
        self.matrix = matrix
        self.bpm, self.energy, self.key = bpm, energy, key
        self.rows = {path: i for i, path in enumerate(paths)}

    def distances(self, row, profile='default'):
        """The distance of every track to track `row`."""
        difference = self.matrix - self.matrix[row]
        np.square(difference, out=difference)
        squared = difference @ weights(profile)
        return np.sqrt(np.clip(squared, 0.0, 1.0, out=squared))

    def nearest(self, path, n, profile='default'):
        """[(path, distance)] of the `n` tracks nearest to `path`, nearest
        first (ties in path order), `path` itself left out."""
        row = self.rows[path]
        distances = self.distances(row, profile)
        distances[row] = np.inf
        n = min(n, len(self.paths) - 1)
        if n <= 0:
            return []
        chosen = np.argpartition(distances, n - 1)[:n]
        chosen = chosen[np.lexsort((chosen, distances[chosen]))]
        return [(self.paths[i], float(distances[i])) for i in chosen]


def built(catalogue):
    """The index of the catalogue's rows, read record by record."""
    paths, vectors, values = [], [], []
    for record in catalogue.records():
        vector = embedding_of(record)
        if vector is not None:
            paths.append(record['path'])
            vectors.append(vector)
            values.append(mixing_values(record))
    matrix = (np.stack(vectors) if vectors else
              np.zeros((0, _kivolt.EMBEDDING_DIM), dtype=np.float32))
    columns = np.array(values, dtype=np.float64).reshape(-1, 3)
    return EmbeddingIndex(paths, matrix, columns[:, 0].astype(np.float32),
                          columns[:, 1].astype(np.float32),
                          columns[:, 2].astype(np.int8))


def save(index, path, stamp):
    """Keeps `index` at `path`; paths as their bytes, NUL-separated (no
    path holds a NUL)."""
    names = b'\0'.join(os.fsencode(p) for p in index.paths)
    with replacement(path) as temporary:
        with open(temporary, 'wb') as out:
            np.savez(out, stamp=np.array(stamp, dtype=np.float64),
                     version=np.array(_kivolt.SIMILARITY_VERSION),
                     matrix=index.matrix, bpm=index.bpm,
                     energy=index.energy, key=index.key,
                     paths=np.frombuffer(names, dtype=np.uint8))


def kept(path, stamp):
    """The index kept at `path` when it was made from a catalogue with
    `stamp` by this layout version; None otherwise."""
    try:
        with np.load(path) as stored:
            if (stored['stamp'].tolist() != list(stamp)
                    or int(stored['version']) != _kivolt.SIMILARITY_VERSION):
                return None
            matrix = stored['matrix']
            names = stored['paths'].tobytes()
            columns = [stored[name] for name in ('bpm', 'energy', 'key')]
    except (OSError, ValueError, KeyError, zipfile.BadZipFile):
        return None
    paths = [os.fsdecode(p) for p in names.split(b'\0')] if names else []
    if (matrix.shape != (len(paths), _kivolt.EMBEDDING_DIM)
            or any(column.shape != (len(paths),) for column in columns)):
        return None
    return EmbeddingIndex(paths, matrix, *columns)


def load(catalogue, catalogue_path):
    """The index of `catalogue` (kept at `catalogue_path` + SUFFIX): the
    kept one while it is up to date, else one made from the rows and kept
    for next time (where the folder can be written)."""
    stamp = catalogue.stamp()
    path = catalogue_path + SUFFIX
    index = kept(path, stamp)
    if index is None:
        index = built(catalogue)
        try:
            save(index, path, stamp)
        except OSError:
            pass  # answered from the rows again next time
    return index
