"""Metre from click tracks: time signatures, downbeats on the accents, the
tempo curve of an accelerating track, and the functions' errors."""
import numpy as np
import pytest

import _kivolt

SR = 22050
HOP = 512


def accented_clicks(beats_per_bar, bpm=120.0, seconds=24.0):
    period = 60.0 / bpm
    times = np.arange(0.25, seconds - 0.2, period)
    accents = times[::beats_per_bar]
    n = int(SR * seconds)
    y = 0.3 * _kivolt.clicks(times=times, sr=SR, length=n,
                             click_duration=0.03)
    y += 0.7 * _kivolt.clicks(times=accents, sr=SR, length=n,
                              click_freq=500.0, click_duration=0.08)
    return y.astype(np.float32), accents


def reference_metrogram(envelope, sr=SR, hop=HOP, win=384):
    """The metrogram transcribed in NumPy (float64)."""
    frames = np.lib.stride_tricks.sliding_window_view(envelope, win)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(win) / win)
    magnitude = np.abs(np.fft.rfft(frames * window, axis=1)).T  # bins x F
    top = win // 2
    tempi = np.arange(top + 1) * sr * 60.0 / (win * hop)
    out = np.zeros((6, frames.shape[0]))
    for row, metre in enumerate(range(2, 8)):
        for q in range(1, top + 1):
            t = tempi[q] / metre
            a = np.searchsorted(tempi, t, side='right') - 1
            b = min(top, a + 1)
            if a < b and tempi[b] > tempi[a]:
                u = np.clip((t - tempi[a]) / (tempi[b] - tempi[a]), 0, 1)
                reading = (1 - u) * magnitude[a] + u * magnitude[b]
            else:
                reading = magnitude[a]
            out[row] += reading * magnitude[q]
    peak = np.maximum(out.max(axis=0), 0)
    return np.where(peak > 0, out / np.where(peak > 0, peak, 1), out)


def test_metrogram_matches_its_numpy_transcription():
    y, _ = accented_clicks(3, seconds=12.0)
    envelope = _kivolt.onset_strength(y, sr=SR)
    gram = _kivolt.feature.metrogram(y=y, sr=SR)
    assert gram.dtype == np.float32 and gram.shape == (6, len(envelope) - 383)
    np.testing.assert_allclose(gram, reference_metrogram(envelope),
                               rtol=2e-3, atol=2e-4)
    same = _kivolt.feature.metrogram(onset_envelope=envelope, sr=SR)
    np.testing.assert_array_equal(gram, same)


def test_time_signature_is_the_row_with_the_highest_mean():
    gram = np.zeros((6, 4), np.float32)
    gram[1] = 1.0   # three beats per bar
    gram[3] = 0.6
    label, confidence = _kivolt.feature.detect_time_signature(gram)
    assert label == '3/4'
    assert confidence == pytest.approx(0.4)


def test_downbeats_fall_on_the_accents():
    y, accents = accented_clicks(4)
    r = _kivolt.analyze_signal(y, sr=SR, features=['beatgrid'])
    accent_frames = accents * SR / HOP
    downbeats = np.array(r['downbeats'])
    assert len(downbeats) >= 8
    distance = np.abs(downbeats[:, None] - accent_frames[None, :]).min(axis=1)
    assert np.all(distance <= 2)
    assert r['grid_stability'] > 0.9
    assert r['grid_offset_sec'] == pytest.approx(r['beats'][0] * HOP / SR)


def test_tempo_curve_follows_an_accelerating_track():
    # Beats of a tempo rising linearly from 100 to 130 BPM over 30 s, as
    # frames at hop 64 (fine enough that rounding stays below 1 %).
    times, t = [], 0.2
    while t < 30.0:
        times.append(t)
        t += 60.0 / (100.0 + t)
    frames = [round(x * SR / 64) for x in times]
    curve = np.array(_kivolt.tempo_curve(frames, sr=SR, hop_length=64,
                                         smooth=5))
    truth = 100.0 + np.array(times[:-1])
    assert len(curve) == len(times) - 1
    assert np.all(np.abs(curve[4:] - truth[4:]) / truth[4:] < 0.03)


def test_steady_clicks_have_no_tempo_variability():
    # One beat every 21 frames exactly (123.05 BPM).
    period = 21 * HOP / SR
    y = _kivolt.clicks(times=np.arange(0.2, 12.0, period), sr=SR,
                       length=SR * 12, click_duration=0.03)
    r = _kivolt.analyze_signal(y.astype(np.float32), sr=SR,
                               features=['tempo_curve'])
    assert r['tempo_curve'] == pytest.approx([60.0 / period] * len(
        r['tempo_curve']), rel=1e-4)
    assert r['tempo_variability'] == pytest.approx(0.0, abs=1e-6)


def test_python_functions_and_their_errors():
    assert _kivolt.tempo_curve([0, 21, 42]) == pytest.approx(
        [60 / (21 * 512 / 22050)] * 2)
    assert _kivolt.tempo_curve([]) == []
    assert _kivolt.tempo_variability([]) == 0.0
    assert _kivolt.tempo_variability([100.0, 140.0]) == pytest.approx(
        20.0 / 120.0)
    with pytest.raises(ValueError, match='384'):
        _kivolt.feature.metrogram(onset_envelope=np.zeros(0, np.float32))
    with pytest.raises(ValueError, match='win_length'):
        _kivolt.feature.metrogram(onset_envelope=np.zeros(10, np.float32),
                                  win_length=0)
    with pytest.raises(ValueError, match='provide y or onset_envelope'):
        _kivolt.feature.metrogram()
    assert _kivolt.feature.detect_time_signature(
        np.zeros((6, 0), np.float32)) == ('4/4', 0.0)
    assert not hasattr(_kivolt, 'metrogram')
