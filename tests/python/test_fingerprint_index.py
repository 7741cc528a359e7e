"""`kivolt dupes` scores only the candidate pairs of its fingerprint index:
on copies with flipped bits, shifts and cuts it must group what scoring
every pair groups."""
import base64

import numpy as np

import _kivolt
from kivolt.duplicates import DUPLICATE_SCORE, duplicate_groups


def text(words):
    return base64.b64encode(np.asarray(words, dtype='<u4').tobytes()).decode()


def copy(words, rng, flip_rate, shift):
    """`words` from `shift` on, each bit flipped with `flip_rate`."""
    flips = rng.random((len(words), 32)) < flip_rate
    masks = (flips * (1 << np.arange(32, dtype=np.uint64))).sum(axis=1)
    return (words.astype(np.uint64) ^ masks).astype(np.uint32)[shift:]


def all_pairs_groups(records):
    parent = list(range(len(records)))

    def root(i):
        while parent[i] != i:
            i = parent[i]
        return i
    for i in range(len(records)):
        for j in range(i + 1, len(records)):
            if _kivolt.fingerprint_match(records[i]['fingerprint'],
                                         records[j]['fingerprint']) \
                    > DUPLICATE_SCORE:
                parent[root(j)] = root(i)
    groups = {}
    for i, r in enumerate(records):
        groups.setdefault(root(i), []).append(r['path'])
    return sorted(sorted(g) for g in groups.values() if len(g) > 1)


def test_index_groups_what_all_pairs_group():
    rng = np.random.default_rng(7)
    records = []
    silence = np.zeros(40, dtype=np.uint32)
    for n in range(12):
        original = rng.integers(0, 2**32, 300, dtype=np.uint64).astype(
            np.uint32)
        # Every track opens with silence: shared words that match nothing.
        original = np.concatenate([silence, original])
        records.append({'path': f'{n}', 'fingerprint': text(original)})
        for k, (flip_rate, shift) in enumerate([(0.08, 0), (0.12, 20),
                                                 (0.05, 3)]):
            records.append({'path': f'{n}.copy{k}', 'fingerprint':
                            text(copy(original, rng, flip_rate, shift))})
    groups = sorted(sorted(r['path'] for _, r in g)
                    for g in duplicate_groups((0, r) for r in records))
    assert groups == all_pairs_groups(records)
    assert len(groups) == 12 and all(len(g) == 4 for g in groups)
