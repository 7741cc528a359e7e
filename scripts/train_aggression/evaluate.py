"""Scores pieces the aggression models were not trained on with the built
module: pairwise ordering accuracy and correlation with the labels over
held-out pieces, and a controlled series of one piece at rising levels.

Run: .venv/bin/python scripts/train_aggression/evaluate.py
"""
import pathlib
import sys

import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import corpus  # noqa: E402

HELD_OUT_PIECES = 120
HELD_OUT_SEED = 100_000
SERIES_SEED = 200_000
SERIES_LEVELS = np.linspace(0.0, 1.0, 11)
# Pairs whose labels differ by at least this much are clearly ordered.
CLEAR_DIFFERENCE = 0.25


def scores(levels, seed0):
    import _kivolt
    return np.array([_kivolt.analyze_aggression_signal(
        corpus.piece(a, seed0 + i))['aggression_score'] or 0.0
        for i, a in enumerate(levels)])


def pairwise_accuracy(labels, predicted):
    right = total = 0
    for i in range(len(labels)):
        for j in range(i + 1, len(labels)):
            if abs(labels[i] - labels[j]) >= CLEAR_DIFFERENCE:
                total += 1
                right += (labels[i] < labels[j]) == (predicted[i] < predicted[j])
    return right / total


def series_scores():
    return np.array([scores([a], SERIES_SEED)[0] for a in SERIES_LEVELS])


def evaluate_module():
    levels = corpus.levels(HELD_OUT_PIECES, HELD_OUT_SEED)
    predicted = scores(levels, HELD_OUT_SEED)
    series = series_scores()
    lines = [
        f'Held out: {HELD_OUT_PIECES} pieces',
        f'pairwise ordering accuracy (labels {CLEAR_DIFFERENCE} apart): '
        f'{pairwise_accuracy(levels, predicted):.3f}',
        f'correlation with the labels: {np.corrcoef(levels, predicted)[0, 1]:.3f}',
        'controlled series (level: score): ' + ', '.join(
            f'{a:.1f}: {s:.3f}' for a, s in zip(SERIES_LEVELS, series)),
        f'series never falls: {bool(np.all(np.diff(series) >= 0))}',
    ]
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    print(evaluate_module(), end='')
