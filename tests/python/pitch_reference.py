"""NumPy transcriptions of the pitch trackers (YIN, probabilistic YIN with a
dense Viterbi decoder), vectorised over frames: the references of
test_pitch.py and of bench/pitch.py.

Sums run in NumPy's own order (pairwise), so values agree with the library
to float32 rounding, not bit for bit.
"""
import math

import numpy as np

f32 = np.float32


def cmnd(frames, max_period):
    """Cumulative mean normalised difference of every row of `frames`
    (n_frames, W): (n_frames, max_period + 1)."""
    n, w = frames.shape
    d = np.zeros((n, max_period + 1), f32)
    for tau in range(1, min(max_period, w - 1) + 1):
        diff = frames[:, :w - tau] - frames[:, tau:]
        d[:, tau] = np.einsum('ij,ij->i', diff, diff)
    running = np.cumsum(d[:, 1:], axis=1, dtype=f32)
    out = np.ones_like(d)
    taus = np.arange(1, max_period + 1, dtype=f32)
    with np.errstate(divide='ignore', invalid='ignore'):
        ratio = d[:, 1:] * taus / running
    out[:, 1:] = np.where(running > 0, ratio, f32(1))
    return out


def parabolic(c, frame_index, lag):
    """Refined lags at (frame_index, lag) pairs of the cmnd matrix c."""
    lag = np.asarray(lag)
    inner = (lag > 0) & (lag < c.shape[1] - 1)
    lo = np.where(inner, lag - 1, lag)
    hi = np.where(inner, lag + 1, lag)
    a, b, cc = c[frame_index, lo], c[frame_index, lag], c[frame_index, hi]
    denom = f32(2) * (a - f32(2) * b + cc)
    flat = ~inner | (np.abs(denom) < 1e-15)
    with np.errstate(divide='ignore', invalid='ignore'):
        shift = np.where(flat, f32(0), (a - cc) / np.where(flat, f32(1), denom))
    return lag.astype(f32) + shift


def periods(sr, fmin, fmax):
    return (int(math.floor(f32(sr) / f32(fmax))),
            int(math.ceil(f32(sr) / f32(fmin))))


def yin(y, fmin, fmax, sr=22050, frame_length=2048, hop_length=None,
        trough_threshold=0.1):
    hop = hop_length or frame_length // 4
    min_p, max_p = periods(sr, fmin, fmax)
    frames = np.lib.stride_tricks.sliding_window_view(y, frame_length)[::hop]
    c = cmnd(np.ascontiguousarray(frames), max_p)
    n = len(c)
    out = np.full(n, np.nan, f32)
    last = max_p - 1
    if last < min_p:
        return out
    taus = np.arange(min_p, last + 1)
    before = c[:, np.maximum(taus - 1, 0)]
    here = c[:, taus]
    found = (here < before) & (here < trough_threshold) & (here <= c[:, taus + 1])
    rows = np.arange(n)
    first = taus[np.argmax(found, axis=1)]
    refined = f32(sr) / parabolic(c, rows, first)
    lowest = taus[np.argmin(here, axis=1)]
    fallback = np.where(here.min(axis=1) < 1, f32(sr) / lowest.astype(f32), np.nan)
    return np.where(found.any(axis=1), refined, fallback).astype(f32)


def beta_inc(x, a, b):
    """Regularised incomplete beta by Lentz's continued fraction (double)."""
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    if x > (a + 1) / (a + b + 2):
        return 1.0 - beta_inc(1 - x, b, a)
    front = math.exp(a * math.log(x) + b * math.log(1 - x) -
                     (math.lgamma(a) + math.lgamma(b) - math.lgamma(a + b)))
    tiny = 1e-30
    c, d = 1.0, 1.0 / max(abs(1 - (a + b) * x / (a + 1)), tiny)
    h = d
    for m in range(1, 201):
        aa = m * (b - m) * x / ((a - 1 + 2 * m) * (a + 2 * m))
        d = 1 / (1 + aa * d if abs(1 + aa * d) >= tiny else tiny)
        c = 1 + aa / c if abs(1 + aa / c) >= tiny else tiny
        even = d * c
        aa = -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 1 + 2 * m))
        d = 1 / (1 + aa * d if abs(1 + aa * d) >= tiny else tiny)
        c = 1 + aa / c if abs(1 + aa / c) >= tiny else tiny
        odd = d * c
        h *= even * odd
        if abs(even * odd - 1) < 1e-12:
            break
    return front * h / a


def viterbi(log_obs, log_trans, log_init):
    """Dense log-domain Viterbi: first argmax on ties."""
    states, frames = log_obs.shape
    v = log_init + log_obs[:, 0]
    pointers = np.zeros((frames, states), np.int64)
    columns = np.arange(states)
    for t in range(1, frames):
        scores = v[:, None] + log_trans
        pointers[t] = np.argmax(scores, axis=0)
        v = scores[pointers[t], columns] + log_obs[:, t]
    path = np.zeros(frames, np.int64)
    path[-1] = np.argmax(v)
    for t in range(frames - 1, 0, -1):
        path[t - 1] = pointers[t, path[t]]
    return path


def pyin(y, fmin, fmax, sr=22050, frame_length=2048, hop_length=None):
    hop = hop_length or frame_length // 4
    fmin, fmax = f32(fmin), f32(fmax)
    min_p, max_p = periods(sr, fmin, fmax)
    max_p = min(frame_length - 1, max_p)
    n_bins = int(math.floor(f32(120) * np.log2(fmax / fmin))) + 1
    cdf = np.array([beta_inc(k / 100, 2.0, 18.0) for k in range(101)])
    beta_prob = np.diff(cdf).astype(f32)
    padded = np.pad(y, frame_length // 2)
    frames = np.ascontiguousarray(
        np.lib.stride_tricks.sliding_window_view(padded, frame_length)[::hop])
    c = cmnd(frames, max_p)
    n, length = c.shape

    trough = np.zeros((n, length), bool)
    trough[:, 1:-1] = (c[:, :-2] > c[:, 1:-1]) & (c[:, 2:] >= c[:, 1:-1])
    heights = np.where(trough, c, np.inf)
    prob = np.zeros((n, length), f32)
    decay = np.exp(-2.0 * np.arange(length)).astype(f32)
    decay_sum = np.concatenate([[0], np.cumsum(decay, dtype=f32)]).astype(f32)
    for i in range(100):
        below = heights < f32((i + 1) / 100)
        m = below.sum(axis=1)
        k = np.cumsum(below, axis=1) - 1
        norm = np.maximum(decay_sum[m], f32(1e-30))[:, None]
        share = np.where(m[:, None] == 1, beta_prob[i],
                         beta_prob[i] * decay[np.maximum(k, 0)] / norm)
        prob += np.where(below, share, f32(0)).astype(f32)
    has_trough = trough.any(axis=1)
    lowest = np.argmin(heights, axis=1)
    low_height = heights[np.arange(n), lowest]
    thresholds = (np.arange(1, 101) / 100).astype(f32)
    count = (thresholds[None, :] <= low_height[:, None]).sum(axis=1)
    mass = np.concatenate([[0], np.cumsum(beta_prob, dtype=f32)]).astype(f32)
    rows = np.flatnonzero(has_trough)
    prob[rows, lowest[rows]] += f32(0.01) * mass[count[rows]]

    frame_index, lag = np.nonzero(trough & (prob > 0))
    f0 = f32(sr) / parabolic(c, frame_index, lag)
    keep = (f0 >= fmin) & (f0 <= fmax)
    bins = np.minimum(np.round(f32(120) * np.log2(f0[keep] / fmin)).astype(np.int64),
                      n_bins - 1)
    obs = np.zeros((2 * n_bins, n), f32)
    np.add.at(obs, (bins, frame_index[keep]), prob[frame_index[keep], lag[keep]])
    voiced_prob = np.clip(obs[:n_bins].sum(axis=0), 0, 1).astype(f32)
    voiced_prob[~has_trough] = 0
    obs[n_bins:] = (f32(1) - voiced_prob) / f32(n_bins)

    jump = 5 * int(np.floor(f32(431.04) * f32(hop) / f32(sr) + f32(0.5)))
    index = np.arange(n_bins)
    band = np.abs(index[:, None] - index[None, :]) <= jump
    width = band.sum(axis=1).astype(f32)
    transition = np.where(band, (f32(1) / width)[:, None], f32(0)).astype(f32)
    p, q = f32(0.99), f32(1) - f32(0.99)
    full = np.block([[p * transition, q * transition],
                     [q * transition, p * transition]]).astype(f32)
    with np.errstate(divide='ignore'):
        log_obs = np.log(np.maximum(obs, 0))
        log_trans = np.log(np.maximum(full, 0))
    log_init = np.full(2 * n_bins, np.log(f32(1) / f32(2 * n_bins)), f32)
    path = viterbi(log_obs, log_trans, log_init)
    voiced = path < n_bins
    f0_track = np.where(voiced, fmin * np.exp2(np.minimum(path, n_bins - 1) / f32(120)),
                        np.nan).astype(f32)
    return f0_track, voiced, voiced_prob
