"""Candidate duplicate pairs from an index of fingerprint words, so that
`kivolt dupes` scores a few pairs per track instead of every pair. Serves
both fingerprints the catalogue keeps (the record's own and Chromaprint's),
which are stored alike as Base64 of little-endian 32-bit words.

Copies of one recording share many of their 32-bit sub-fingerprints
exactly, wherever they sit in each copy: a word that differs in a few bits
between the copies still leaves the many words that came through intact.
Two tracks become a candidate pair when they share at least MIN_SHARED
distinct words. Words that many tracks hold (silence, steady tones) say
nothing about which tracks match and are left out of the index."""
import base64
import binascii
from collections import Counter

import numpy as np

MIN_SHARED = 2
# A word held by more tracks than this is not indexed.
MAX_HOLDERS = 16


def words(text):
    """The sub-fingerprints of a stored fingerprint, in order; none when the
    text does not decode."""
    try:
        raw = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError, TypeError):
        return np.zeros(0, dtype='<u4')
    return np.frombuffer(raw[:len(raw) // 4 * 4], dtype='<u4')


def candidate_pairs(fingerprints):
    """(i, j) index pairs, i < j, of fingerprints (word arrays) that share
    at least MIN_SHARED distinct words, sorted."""
    per_track = [np.unique(w) for w in fingerprints]
    if not per_track:
        return []
    all_words = np.concatenate(per_track)
    owners = np.repeat(np.arange(len(per_track)),
                       [len(w) for w in per_track])
    order = np.argsort(all_words, kind='stable')
    all_words, owners = all_words[order], owners[order]
    starts = np.flatnonzero(np.r_[True, all_words[1:] != all_words[:-1]])
    ends = np.r_[starts[1:], len(all_words)]
    indexed = (ends - starts >= 2) & (ends - starts <= MAX_HOLDERS)
    shared = Counter()
    for start, end in zip(starts[indexed], ends[indexed]):
        holders = owners[start:end]
        for a in range(len(holders)):
            for b in range(a + 1, len(holders)):
                shared[(holders[a], holders[b])] += 1
    return sorted((int(i), int(j)) for (i, j), count in shared.items()
                  if count >= MIN_SHARED)
