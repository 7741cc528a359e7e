"""`kivolt dupes` over 10,000 catalogue rows against comparing every pair.

Run: .venv/bin/python bench/dupes.py

Fingerprints 400 synthesised two-minute tunes with Chromaprint, then makes
24 copies of each by cutting up to 30 s from the start and flipping 3 to 8 %
of the bits (what re-encoding does to the words), 10,000 rows in all. Times
the grouping of all rows through the fingerprint index with every candidate
confirmed at every offset up to ±30 s, and times the same confirmation on
1,000 random pairs, extrapolated to every pair of the 10,000 rows.
"""
import time

import numpy as np

from kivolt import chromaprint
from kivolt.duplicates import duplicate_groups
from kivolt.fingerprint_index import words

from common import music_piece

TUNES = 400
COPIES = 24
SECONDS = 120
SAMPLED_PAIRS = 1000


def text_row(path, words):
    return 0, {'path': path, 'chromaprint': chromaprint.encode(words)}


def mutated(words, rng):
    cut = int(rng.integers(0, chromaprint.MAX_OFFSET))
    flips = rng.random((len(words), 32)) < rng.uniform(0.03, 0.08)
    masks = (flips * (1 << np.arange(32, dtype=np.uint64))).sum(axis=1)
    return (words.astype(np.uint64) ^ masks).astype(np.uint32)[cut:]


def catalogue_rows(rng):
    rows = []
    for n in range(TUNES):
        tune = chromaprint.words(music_piece(n, SECONDS,
                                              chromaprint.SAMPLE_RATE))
        rows.append(text_row(f'{n}', tune))
        rows += [text_row(f'{n}.{k}', mutated(tune, rng))
                 for k in range(COPIES)]
    return rows


def main():
    rng = np.random.default_rng(1)
    start = time.perf_counter()
    rows = catalogue_rows(rng)
    print(f'made {len(rows)} rows in {time.perf_counter() - start:.1f} s')
    start = time.perf_counter()
    groups = duplicate_groups(rows)
    indexed = time.perf_counter() - start
    complete = sum(len(g) == COPIES + 1 for g in groups)
    print(f'index: {len(rows)} rows, {len(groups)} groups '
          f'({complete} complete) in {indexed:.1f} s')
    prints = [words(r['chromaprint']) for _, r in rows]
    pairs = rng.integers(0, len(rows), (SAMPLED_PAIRS, 2))
    start = time.perf_counter()
    for i, j in pairs:
        chromaprint.same_recording(prints[i], prints[j])
    per_pair = (time.perf_counter() - start) / SAMPLED_PAIRS
    all_pairs = per_pair * len(rows) * (len(rows) - 1) / 2
    print(f'all pairs: {per_pair * 1e3:.2f} ms per pair, {len(rows)} rows '
          f'extrapolated {all_pairs:.0f} s')
    print(f'index speed-up over all pairs = {all_pairs / indexed:.0f}')


if __name__ == '__main__':
    main()
