"""`kivolt dupes` over 10,000 catalogue rows against scoring every pair.

Run: .venv/bin/python bench/dupes.py

Makes 2,000 random fingerprints of 1,000 words (about two minutes of audio
each) and four copies of each with 10 % of their bits flipped and up to 15
words cut from the start, then times the grouping of all 10,000 rows
through the fingerprint index, and scoring every pair of the first 500 rows
with _kivolt.fingerprint_match, extrapolated to 10,000 rows.
"""
import base64
import time

import numpy as np

import _kivolt
from kivolt.cli import duplicate_groups

ORIGINALS = 2000
COPIES = 4
WORDS = 1000
FLIP_RATE = 0.1
ALL_PAIRS_ROWS = 500


def text(words):
    return base64.b64encode(np.asarray(words, dtype='<u4').tobytes()).decode()


def mutated(words, rng, shift):
    flips = rng.random((len(words), 32)) < FLIP_RATE
    masks = (flips * (1 << np.arange(32, dtype=np.uint64))).sum(axis=1)
    return (words.astype(np.uint64) ^ masks).astype(np.uint32)[shift:]


def catalogue_rows(rng):
    rows = []
    for n in range(ORIGINALS):
        original = rng.integers(0, 2**32, WORDS, dtype=np.uint64).astype(
            np.uint32)
        rows.append({'path': f'{n}', 'fingerprint': text(original)})
        for k in range(COPIES):
            rows.append({'path': f'{n}.{k}', 'fingerprint':
                         text(mutated(original, rng, 5 * k))})
    return rows


def main():
    rows = catalogue_rows(np.random.default_rng(1))
    start = time.perf_counter()
    groups = duplicate_groups(rows)
    indexed = time.perf_counter() - start
    complete = sum(len(g) == COPIES + 1 for g in groups)
    print(f'index: {len(rows)} rows, {len(groups)} groups '
          f'({complete} complete) in {indexed:.1f} s')
    sample = [r['fingerprint'] for r in rows[:ALL_PAIRS_ROWS]]
    start = time.perf_counter()
    for i in range(len(sample)):
        for j in range(i + 1, len(sample)):
            _kivolt.fingerprint_match(sample[i], sample[j])
    pairs = time.perf_counter() - start
    scale = len(rows) * (len(rows) - 1) / (len(sample) * (len(sample) - 1))
    print(f'all pairs: {ALL_PAIRS_ROWS} rows in {pairs:.1f} s, '
          f'{len(rows)} rows extrapolated {pairs * scale:.0f} s')


if __name__ == '__main__':
    main()
