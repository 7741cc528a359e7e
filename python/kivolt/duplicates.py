"""Groups of catalogued files that hold the same recording, best copy
first.

Candidates come from an index of fingerprint words, so that only a few
pairs per track are compared. Tracks with a Chromaprint fingerprint are
confirmed by aligning the two fingerprints at every offset up to ±30 s,
which finds copies that were cut, padded or re-encoded; rows scanned before
the catalogue kept Chromaprint fingerprints fall back to the record's own
fingerprint and its score."""
import os

import _kivolt

from kivolt import chromaprint
from kivolt.fingerprint_index import candidate_pairs, words

# Above this `fingerprint_match` score two record fingerprints are taken
# for one recording.
DUPLICATE_SCORE = 0.3
LOSSLESS_FORMATS = {'wav', 'flac', 'aif', 'aiff', 'aifc'}


class Joins:
    """Tracks joined into groups, transitively (union-find)."""

    def __init__(self, count):
        self.parent = list(range(count))

    def root(self, i):
        while self.parent[i] != i:
            self.parent[i] = self.parent[self.parent[i]]
            i = self.parent[i]
        return i

    def join_matching(self, indices, fingerprints, same):
        """Joins indices[i] and indices[j] for each candidate pair (i, j) of
        `fingerprints` that `same` confirms."""
        for i, j in candidate_pairs(fingerprints):
            a, b = self.root(indices[i]), self.root(indices[j])
            if a != b and same(i, j):
                self.parent[b] = a

    def join_identical(self, keys):
        """Joins the tracks whose `keys` (one per track, None for none) are
        equal."""
        first = {}
        for i, key in enumerate(keys):
            if key is None:
                continue
            a, b = self.root(first.setdefault(key, i)), self.root(i)
            if a != b:
                self.parent[b] = a

    def groups(self):
        members = {}
        for i in range(len(self.parent)):
            members.setdefault(self.root(i), []).append(i)
        return [group for group in members.values() if len(group) > 1]


def file_format(path):
    return os.path.splitext(path)[1].lstrip('.').lower() or '?'


def bitrate_kbps(size, record):
    """The file's average bitrate, from its stored size and duration."""
    duration = record.get('duration_sec') or 0.0
    return size * 8 / duration / 1000 if size and duration > 0 else 0.0


def quality(size, record):
    """Sort key of a copy, best highest: lossless before lossy, then the
    higher bitrate in whole kbit/s (a container's header does not count),
    then the longer."""
    return (file_format(record['path']) in LOSSLESS_FORMATS,
            round(bitrate_kbps(size, record)),
            record.get('duration_sec') or 0.0)


def duplicate_groups(sized_records):
    """Groups of (size, record) pairs holding one recording, each sorted
    best copy first; groups in the order of their best copy's path."""
    tracks = [(size, r) for size, r in sized_records
              if 'chromaprint' in r or 'fingerprint' in r]
    joins = Joins(len(tracks))
    robust = [i for i, (_, r) in enumerate(tracks) if 'chromaprint' in r]
    prints = [words(tracks[i][1]['chromaprint']) for i in robust]
    joins.join_matching(robust, prints, lambda i, j: chromaprint.
                        same_recording(prints[i], prints[j]))
    older = [i for i, (_, r) in enumerate(tracks)
             if 'chromaprint' not in r]
    texts = [tracks[i][1]['fingerprint'] for i in older]
    joins.join_matching(
        older, [words(t) for t in texts],
        lambda i, j: _kivolt.fingerprint_match(texts[i], texts[j])
        > DUPLICATE_SCORE)
    # Identical audio gives identical fingerprints, and is one recording
    # even when its few distinct words (a steady tone, a short sound) give
    # the index nothing to go on.
    for field in ('chromaprint', 'fingerprint'):
        joins.join_identical([r.get(field) or None for _, r in tracks])
    groups = [sorted((tracks[i] for i in group),
                     key=lambda track: quality(*track), reverse=True)
              for group in joins.groups()]
    return sorted(groups, key=lambda group: group[0][1]['path'])


def describe(size, record):
    """One line per copy: path, duration, format and bitrate."""
    return (f'{record["path"]}\t{record.get("duration_sec") or 0.0:.1f} s\t'
            f'{file_format(record["path"])} '
            f'{bitrate_kbps(size, record):.0f} kbit/s')
