"""`kivolt similar` over 100,000 catalogue rows: the matrix kept beside the
catalogue against reading the embeddings from the rows.

Run: .venv/bin/python bench/similar.py

Stores 100,000 rows with random embeddings of the current layout, tempos,
keys, energies and 400 beat frames each (a real record holds far more:
onsets and curves), then times making the matrix from the rows (what the
first query after a scan does), a query answered from the kept matrix
(checking it is up to date, loading it, measuring every distance and
picking the 10 nearest), and the whole command as a user runs it.
"""
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import _kivolt

from kivolt import embedding_index
from kivolt.catalogue import Catalogue

from common import best_time

ROWS = 100_000
NEAREST = 10
TONICS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']


def fill(catalogue, rng):
    for i in range(ROWS):
        catalogue.store(f'/music/{i // 1000:03}/{i:06}.flac', 1, 1, '{}', {
            'embedding': np.round(rng.random(_kivolt.EMBEDDING_DIM),
                                  6).tolist(),
            'embedding_version': _kivolt.SIMILARITY_VERSION,
            'bpm': float(rng.uniform(60, 180)),
            'energy': float(rng.random()),
            'key_estimate': f'{TONICS[i % 12]} {("major", "minor")[i % 2]}',
            'beats': np.cumsum(rng.integers(20, 24, 400)).tolist()})
    catalogue.commit()


def query(catalogue, db, path):
    return embedding_index.load(catalogue, db).nearest(path, NEAREST)


def main():
    rng = np.random.default_rng(3)
    with tempfile.TemporaryDirectory() as folder:
        db = str(pathlib.Path(folder) / 'kivolt.db')
        catalogue = Catalogue(db)
        start = time.perf_counter()
        fill(catalogue, rng)
        print(f'stored {ROWS} rows ({pathlib.Path(db).stat().st_size / 1e6:.0f} '
              f'MB) in {time.perf_counter() - start:.1f} s')
        path = '/music/042/042000.flac'
        start = time.perf_counter()
        first = query(catalogue, db, path)
        built = time.perf_counter() - start
        print(f'first query, matrix made from the rows and kept: {built:.2f} s')
        kept = best_time(query, catalogue, db, path)
        print(f'query from the kept matrix (stamp, load, {NEAREST} nearest): '
              f'{kept * 1000:.0f} ms')
        index = embedding_index.load(catalogue, db)
        alone = best_time(index.nearest, path, NEAREST)
        print(f'distances and {NEAREST} nearest alone: {alone * 1000:.1f} ms')
        assert query(catalogue, db, path) == first
        catalogue.close()
        start = time.perf_counter()
        subprocess.run([sys.executable, '-m', 'kivolt', '--db', db,
                        'similar', path], check=True, capture_output=True)
        command = time.perf_counter() - start
        print(f'kivolt similar, the whole command: {command:.2f} s')
        print(f'kept matrix vs reading the rows: {built / kept:.0f}x faster; '
              f'goal < 1 s: {"met" if kept < 1.0 else "missed"}')


if __name__ == '__main__':
    main()
