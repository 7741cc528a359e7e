"""Trains the two shipped aggression models and compiles them in.

Run from the project root: make train-aggression

1. Synthesises the labelled corpus of corpus.py: training pieces, held-out
   pieces of other seeds, and a controlled series (one piece at rising
   levels).
2. Reads each piece's evidence and rank features through the module's own
   code (the kivolt_aggression_evidence tool of the build) and its 48-value
   embedding through _kivolt.
3. Fits the rank model (a centred logistic component and 16 boosted trees of
   depth 4) and the legacy logistic model over the embedding, writes both
   artifacts into src/aggression/assets/, rebuilds, and scores the held-out
   pieces and the series with the rebuilt module.
4. Prints the report (pairwise ordering accuracy, correlation with the
   labels, the series) and writes it to report.txt beside this file.
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))

import artifacts  # noqa: E402
import corpus  # noqa: E402
import fit  # noqa: E402

TRAIN_PIECES = 480
TRAIN_SEED = 1
N_TREES = 16
LEARNING_RATE = 0.35
HARSHNESS_WEIGHT = 0.1
TOOL = ROOT / 'build' / 'py' / 'kivolt_aggression_evidence'


def write_wav(path, y):
    pcm = np.round(np.clip(y, -1, 1) * 32767).astype('<i2')
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(corpus.SR)
        w.writeframes(pcm.tobytes())


def read_corpus(levels, seed0, directory):
    """(rank features, embeddings, labels) of pieces seed0, seed0 + 1, ..."""
    import _kivolt
    paths, embeddings = [], []
    for i, a in enumerate(levels):
        y = corpus.piece(a, seed0 + i)
        path = directory / f'{seed0 + i}.wav'
        write_wav(path, y)
        paths.append(str(path))
        pcm = np.frombuffer(path.read_bytes()[44:], '<i2') / 32768.0
        record = _kivolt.analyze_signal(pcm.astype(np.float32),
                                        features=['embedding'])
        embeddings.append(record['embedding'])
    lines = subprocess.run([str(TOOL), *paths], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    rows = [json.loads(line) for line in lines]
    bad = [r for r in rows if 'error' in r]
    if bad:
        raise SystemExit(f'evidence failed: {bad[:3]}')
    features = np.array([r['features'] for r in rows], np.float64)
    return features, np.array(embeddings), np.asarray(levels, np.float64)


def main():
    subprocess.run(['make', '-C', str(ROOT), 'build'], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        train_levels = corpus.levels(TRAIN_PIECES, TRAIN_SEED)
        X, E, y = read_corpus(train_levels, 0, pathlib.Path(tmp))

    centres = X.mean(axis=0)
    w, bias, iterations = fit.logistic(X - centres, y, C=0.1,
                                       fit_intercept=True, max_iter=100,
                                       tol=1e-6)
    scale = float(np.linalg.norm(w)) or 1.0
    linear = artifacts.logistic_artifact(
        artifacts.RANK_SCHEMA, w / scale, 0.0, fit_intercept=False, c=0.1,
        max_iter=100, tol=1e-6, iterations_run=iterations)
    p = 1 / (1 + np.exp(-((X - centres) @ (w / scale) * scale + bias)))
    harshness = X[:, 26]
    residual = (y - artifacts.LINEAR_WEIGHT * p
                - HARSHNESS_WEIGHT * (harshness - 0.5)) / artifacts.TREE_WEIGHT
    trees = fit.boosted_trees(X, residual, N_TREES, LEARNING_RATE)
    rank, body_bytes = artifacts.rank_artifact(
        trees, centres, scale, bias, HARSHNESS_WEIGHT, linear)

    lw, lb, literations = fit.logistic(E, y, C=0.01, fit_intercept=True,
                                       max_iter=100, tol=1e-4)
    legacy = artifacts.logistic_artifact(
        artifacts.LEGACY_SCHEMA, lw, lb, fit_intercept=True, c=0.01,
        max_iter=100, tol=1e-4, iterations_run=literations)

    node_counts = [len(t) for t in trees]
    provenance = (f'{TRAIN_PIECES} synthesised pieces, '
                  f'tree sizes {min(node_counts)}-{max(node_counts)} nodes')
    artifacts.write_sources(ROOT / 'src' / 'aggression' / 'assets', legacy,
                            rank, body_bytes, provenance)
    subprocess.run(['make', '-C', str(ROOT), 'build'], check=True)
    # The rebuilt module is a new process's to import.
    report = subprocess.run([sys.executable, str(HERE / 'evaluate.py')],
                            check=True, capture_output=True,
                            text=True).stdout
    report = (f'Training: {TRAIN_PIECES} pieces, rank body {body_bytes} '
              f'bytes, tree sizes {node_counts}\n' + report)
    print(report)
    (HERE / 'report.txt').write_text(report)


if __name__ == '__main__':
    main()
