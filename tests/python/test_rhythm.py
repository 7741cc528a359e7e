"""Metre: time signatures and downbeats of rendered pieces and click tracks,
the tempo confidence of signals without a pulse, the metrogram, the tempo
curve of an accelerating track, and the functions' errors."""
import numpy as np
import pytest

import _kivolt
from metre_pieces import accented_clicks, f_measure, render

SR = 22050
HOP = 512
TEMPI = (72, 90, 108, 126, 144, 160, 174)


def metre_record(y):
    return _kivolt.analyze_signal(y, sr=SR, mode='playlist',
                                  features=['time_signature', 'beatgrid'])


@pytest.mark.parametrize('drums', [False, True], ids=['no drums', 'drums'])
def test_rendered_pieces_get_their_metre_and_downbeats(drums):
    labels_right, scores = [], []
    for seed, (metre, bpm) in enumerate(
            (m, b) for m in (3, 4) for b in TEMPI):
        piece = render(metre, bpm, drums, seed)
        r = metre_record(piece.y)
        labels_right.append(r['time_signature'] == f'{metre}/4')
        downbeats = np.array(r['downbeats']) * HOP / SR
        scores.append(f_measure(downbeats, piece.downbeat_times))
    assert np.mean(labels_right) >= 0.9, labels_right
    assert np.mean(scores) >= 0.8, np.round(scores, 2)


@pytest.mark.parametrize('metre', [3, 4])
@pytest.mark.parametrize('bpm', [60, 90, 120, 150, 180])
def test_accented_click_tracks_get_their_time_signature(metre, bpm):
    r = metre_record(accented_clicks(metre, bpm).y)
    assert r['time_signature'] == f'{metre}/4'
    assert 0.0 < r['time_signature_confidence'] <= 1.0


def no_pulse():
    rng = np.random.default_rng(5)
    n = SR * 20
    chord = sum(_kivolt.tone(f, sr=SR, length=n) for f in (220.0, 277.18, 329.63))
    return {'white noise': 0.5 * rng.standard_normal(n),
            'noise at -90 dBFS': 10 ** (-90 / 20) * rng.standard_normal(n),
            'sustained chord': 0.2 * chord}


@pytest.mark.parametrize('name', list(no_pulse()))
def test_no_pulse_no_tempo_confidence(name):
    y = no_pulse()[name].astype(np.float32)
    r = _kivolt.analyze_signal(y, sr=SR)
    assert r['bpm'] > 0  # the tracker still names a tempo
    assert r['bpm_confidence'] <= 0.1


@pytest.mark.parametrize('metre,bpm', [(3, 90), (4, 72), (4, 126), (3, 174)])
def test_drum_pieces_keep_their_tempo_confidence(metre, bpm):
    r = _kivolt.analyze_signal(render(metre, bpm, True, bpm).y, sr=SR)
    assert r['bpm_confidence'] >= 0.5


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
    y = accented_clicks(3, 120.0, seconds=12.0).y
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
    clicks = accented_clicks(4, 120.0)
    r = _kivolt.analyze_signal(clicks.y, sr=SR, features=['beatgrid'])
    accent_frames = clicks.downbeat_times * SR / HOP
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
