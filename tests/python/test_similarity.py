"""Embeddings of analysed tracks and the two metrics that compare them."""
import math

import numpy as np
import pytest

import _kivolt

SR = 22050


@pytest.fixture(scope='module')
def embeddings():
    t = np.arange(SR * 6) / SR
    clicks = _kivolt.clicks(times=np.arange(0.1, 6, 0.5), sr=SR,
                            length=len(t), click_duration=0.02)
    tonal = (0.3 * np.sin(2 * np.pi * 330 * t) + clicks).astype(np.float32)
    noisy = (0.3 * np.random.default_rng(1).standard_normal(len(t))
             ).astype(np.float32)
    return [_kivolt.analyze_signal(y, features=['embedding'])
            for y in (tonal, noisy)]


def test_embedding_layout(embeddings):
    for r in embeddings:
        e = r['embedding']
        assert len(e) == _kivolt.EMBEDDING_DIM == 48
        assert r['embedding_version'] == _kivolt.SIMILARITY_VERSION == 2
        assert all(math.isfinite(v) and 0.0 <= v <= 1.0 for v in e)
        # Requesting the embedding emits its inputs too.
        assert 'key' in r and 'mfcc_mean' in r and 'danceability' in r


@pytest.mark.parametrize('profile', ['default', 'timbre', 'TIMBRE'])
def test_metrics_are_symmetric_and_exact_on_identity(embeddings, profile):
    a, b = (r['embedding'] for r in embeddings)
    assert _kivolt.similarity(a, a, profile=profile) == 1.0
    assert _kivolt.embedding_distance(a, a, profile=profile) == 0.0
    assert _kivolt.similarity(a, b, profile=profile) == \
        _kivolt.similarity(b, a, profile=profile)
    d = _kivolt.embedding_distance(a, b, profile=profile)
    assert d == _kivolt.embedding_distance(b, a, profile=profile)
    assert 0.0 < d <= 1.0
    assert _kivolt.similarity(a, b, profile=profile) == pytest.approx(
        max(0.0, 1.0 - d / 0.38), abs=1e-6)


def test_raw_sequences_lengths_and_errors():
    assert _kivolt.similarity([], []) == 0.0
    assert _kivolt.embedding_distance([], []) == 1.0
    assert _kivolt.embedding_distance([0.0] * 48, [1.0] * 48) == \
        pytest.approx(1.0)
    # Ten against twelve values: unweighted over the first ten.
    a = [1.0] + [0.0] * 9
    assert _kivolt.embedding_distance(a, [0.0] * 12, profile='timbre') == \
        pytest.approx(math.sqrt(0.1))
    assert _kivolt.embedding_distance(np.zeros(48, np.float64),
                                      [0.0] * 48) == 0.0
    with pytest.raises(ValueError) as error:
        _kivolt.similarity([0.0], [0.0], profile='fast')
    assert str(error.value) == ('unknown similarity profile "fast"; '
                                'valid profiles: default, timbre')
    with pytest.raises(TypeError):
        _kivolt.similarity('abc', [0.0])
    with pytest.raises(TypeError):
        _kivolt.similarity({'embedding': [0.0]}, [0.0])
