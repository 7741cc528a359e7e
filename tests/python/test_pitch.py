"""yin, pyin, piptrack, estimate_tuning and pitch_tuning: tracking accuracy
on synthesised tones and agreement with NumPy transcriptions."""
import math

import numpy as np
import pytest

import _kivolt
import pitch_reference as ref
from conftest import run_in_child

f32 = np.float32
SR = 22050


def tone(freq, seconds=1.0, vibrato=0.0, snr_db=None, seed=0, sr=SR):
    """A sine at `freq` whose frequency swings by ±vibrato (relative) at
    5 Hz, with white noise at snr_db; returns (y, instantaneous Hz)."""
    t = np.arange(int(sr * seconds)) / sr
    inst = freq * (1 + vibrato * np.sin(2 * np.pi * 5 * t))
    y = 0.5 * np.sin(2 * np.pi * np.cumsum(inst) / sr)
    if snr_db is not None:
        noise = np.random.default_rng(seed).standard_normal(len(y))
        y = y + noise * np.sqrt(np.mean(y ** 2) / 10 ** (snr_db / 10))
    return y.astype(f32), inst


def mean_frequency(inst, start, stop):
    """The mean instantaneous frequency over samples [start, stop) of the
    signal, which is what one frame's period measures."""
    start, stop = max(start, 0), min(stop, len(inst))
    return inst[start:stop].mean()


TONES = [(freq, vibrato, snr) for freq in (82.4, 220.0, 440.0, 1046.5)
         for vibrato, snr in ((0.0, None), (0.05, None), (0.0, 20), (0.05, 20))]


@pytest.mark.parametrize('freq, vibrato, snr', TONES)
def test_yin_tracks_tones_within_one_percent(freq, vibrato, snr):
    y, inst = tone(freq, 2.0, vibrato, snr)
    f0 = _kivolt.yin(y, fmin=65.0, fmax=2100.0)
    truth = [mean_frequency(inst, t * 512, t * 512 + 2048) for t in range(len(f0))]
    assert np.all(np.abs(f0 / truth - 1) < 0.01)


@pytest.mark.parametrize('freq, vibrato, snr', TONES)
def test_pyin_tracks_tones_within_one_percent(freq, vibrato, snr):
    y, inst = tone(freq, 2.0, vibrato, snr)
    f0, voiced, _ = _kivolt.pyin(y, fmin=65.0, fmax=2100.0)
    # Frames that reach past either end see the tone cut off abruptly.
    centres = np.arange(len(f0)) * 512
    interior = (centres >= 1024) & (centres + 1024 <= len(y))
    assert voiced[interior].all()
    truth = np.array([mean_frequency(inst, c - 1024, c + 1024) for c in centres])
    assert np.all(np.abs(f0[interior] / truth[interior] - 1) < 0.01)


def test_pyin_marks_the_rest_between_notes_unvoiced():
    first, _ = tone(220.0)
    second, _ = tone(330.0)
    y = np.concatenate([first, np.zeros(SR, f32), second])
    f0, voiced, prob = _kivolt.pyin(y, fmin=65.0, fmax=2100.0)
    centres = np.arange(len(f0)) * 512
    sounding = (centres < SR) | (centres >= 2 * SR)
    assert np.mean(voiced == sounding) >= 0.95
    rest = (centres > SR + 1024) & (centres < 2 * SR - 1024)
    assert np.all(np.isnan(f0[rest])) and np.all(prob[rest] == 0)
    assert voiced[-5:].all()  # voiced again after the rest


def test_yin_of_a_440_hz_sine_refines_lag_fifty():
    y, _ = tone(440.0)
    f0 = _kivolt.yin(y, fmin=100.0, fmax=1000.0)
    assert np.all(np.abs(f0 - 440.0) < 0.1)
    assert np.all(f0 < 441.0)  # lag moved from 50 toward 50.1


@pytest.mark.parametrize('seed', [0, 1])
@pytest.mark.parametrize('kwargs', [
    dict(fmin=100.0, fmax=1000.0),
    dict(fmin=60.0, fmax=500.0, frame_length=1024, hop_length=300,
         trough_threshold=0.2),
])
def test_yin_matches_the_numpy_transcription(seed, kwargs):
    y, _ = tone(300.0, 0.5, 0.05, 10, seed)
    ours = _kivolt.yin(y, **kwargs)
    theirs = ref.yin(y, **kwargs)
    np.testing.assert_allclose(ours, theirs, rtol=1e-4)


@pytest.mark.parametrize('signal', ['tone_and_noise', 'noise', 'notes'])
def test_pyin_matches_the_numpy_transcription(signal):
    rng = np.random.default_rng(3)
    if signal == 'tone_and_noise':
        y, _ = tone(250.0, 0.6, 0.03, 15)
    elif signal == 'noise':
        y = (0.1 * rng.standard_normal(8000)).astype(f32)
    else:
        a, _ = tone(180.0, 0.3)
        b, _ = tone(600.0, 0.3)
        y = np.concatenate([a, np.zeros(3000, f32), b])
    kwargs = dict(fmin=70.0, fmax=900.0, frame_length=1024)
    f0, voiced, prob = _kivolt.pyin(y, **kwargs)
    rf0, rvoiced, rprob = ref.pyin(y, **kwargs)
    np.testing.assert_array_equal(voiced, rvoiced)
    np.testing.assert_allclose(f0, rf0, rtol=1e-6)
    np.testing.assert_allclose(prob, rprob, atol=1e-5)


def test_pyin_frame_count_and_silence():
    f0, voiced, prob = _kivolt.pyin(np.zeros(5000, f32), fmin=100.0, fmax=1000.0,
                                    frame_length=1000, hop_length=128)
    assert len(f0) == 1 + (5000 + 2 * 500 - 1000) // 128
    assert np.isnan(f0).all() and not voiced.any() and not prob.any()
    assert voiced.dtype == np.bool_ and f0.dtype == f32


def test_pyin_with_fmax_above_the_sample_rate_drops_high_candidates():
    y, _ = tone(440.0, 0.5)
    f0, voiced, _ = _kivolt.pyin(y, fmin=200.0, fmax=30000.0)
    assert voiced.any() and np.nanmax(f0) <= 30000.0
    assert abs(np.nanmedian(f0[voiced]) / 440.0 - 1) < 0.01


def test_pyin_of_an_empty_signal_is_one_unvoiced_frame():
    f0, voiced, prob = _kivolt.pyin(np.zeros(0, f32), fmin=100.0, fmax=1000.0)
    assert len(f0) == 1 and not voiced[0] and prob[0] == 0


def ref_piptrack(y, sr=SR, n_fft=2048, hop_length=None):
    hop = hop_length or n_fft // 4
    padded = np.pad(y, n_fft // 2)
    frames = np.lib.stride_tricks.sliding_window_view(padded, n_fft)[::hop]
    window = (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n_fft) / n_fft))
    mag = np.abs(np.fft.rfft(frames * window, axis=1)).T.astype(f32)
    freq = (np.arange(n_fft // 2 + 1, dtype=f32) * f32(sr)) / f32(n_fft)
    pitches = np.zeros_like(mag)
    mags = np.zeros_like(mag)
    a, b, c = mag[:-2], mag[1:-1], mag[2:]
    peak = (a < b) & (c < b)
    with np.errstate(divide='ignore', invalid='ignore'):
        la, lb, lc = np.log(a), np.log(b), np.log(c)
        d = 2 * (la - 2 * lb + lc)
        pitch = freq[1:-1, None] + (la - lc) / d * f32(sr) / f32(n_fft)
    keep = peak & (np.abs(d) > 1e-10) & (pitch > 0)
    pitches[1:-1][keep] = pitch[keep]
    mags[1:-1][keep] = b[keep]
    return pitches, mags


def test_piptrack_matches_the_numpy_transcription():
    y, _ = tone(1000.0, 0.3, 0.0, 30)
    pitches, mags = _kivolt.piptrack(y, n_fft=512, hop_length=200)
    rp, rm = ref_piptrack(y, n_fft=512, hop_length=200)
    strong = rm > 1e-2 * rm.max()  # weak peaks may flip on rounding
    np.testing.assert_array_equal(pitches[strong] > 0, rp[strong] > 0)
    np.testing.assert_allclose(pitches[strong], rp[strong], rtol=1e-4)
    np.testing.assert_allclose(mags[strong], rm[strong], rtol=1e-3)


def test_piptrack_finds_a_1000_hz_sine_in_bin_93():
    y, _ = tone(1000.0)
    pitches, mags = _kivolt.piptrack(y)
    assert pitches.shape == mags.shape == (1025, 1 + len(y) // 512)
    for t in range(4, pitches.shape[1] - 4):
        k = np.argmax(mags[:, t])
        assert k == 93 and abs(pitches[k, t] - 1000.0) < 0.5
        assert pitches[k, t] < 93 * SR / 2048


def test_piptrack_tiny_transform():
    pitches, mags = _kivolt.piptrack(np.ones(8, f32), n_fft=2, hop_length=1)
    assert pitches.shape == (2, 9) and not pitches.any() and not mags.any()
    with pytest.raises(ValueError, match='must be > 0'):
        _kivolt.piptrack(np.ones(8, f32), n_fft=2)


@pytest.mark.parametrize('cents', [-30, 0, 20])
@pytest.mark.parametrize('freq', [110.0, 261.63, 440.0, 1046.5])
def test_estimate_tuning_finds_the_detuning(cents, freq):
    detuned = freq * 2 ** (cents / 1200)
    y, _ = tone(detuned, 2.0)
    assert abs(_kivolt.estimate_tuning(y=y) * 100 - cents) < 5
    assert abs(_kivolt.pitch_tuning([detuned]) * 100 - cents) < 5


def test_estimate_tuning_without_a_signal_or_with_silence_is_zero():
    assert _kivolt.estimate_tuning() == 0.0
    assert _kivolt.estimate_tuning(y=np.zeros(4096, f32)) == 0.0


def ref_pitch_tuning(pitches, bins_per_octave=12):
    b = f32(bins_per_octave)
    p = np.asarray(pitches, f32)
    p = p[p > 0]
    if len(p) == 0:
        return 0.0
    m = f32(12) * np.log2(p / f32(440)) + f32(69)
    x = m * b / f32(12)
    rounded = np.sign(x) * np.floor(np.abs(x) + f32(0.5))
    return float(np.sort((x - rounded) * f32(12) / b)[len(p) // 2])


@pytest.mark.parametrize('pitches, kwargs, expected', [
    ([440.0], {}, 0.0),
    ([446.0], {}, 0.2344),
    ([0.0, -5.0], {}, 0.0),
    ([440.0, 446.0], {}, 0.2344),
    ([452.0], dict(bins_per_octave=24), -0.0342),
    ([430.0, 450.0, 445.0, float('nan')], dict(resolution=0.01), None),
    (np.array([100.0, 205.0, 333.0], np.float64), dict(bins_per_octave=36), None),
])
def test_pitch_tuning(pitches, kwargs, expected):
    ours = _kivolt.pitch_tuning(pitches, **kwargs)
    if expected is not None:
        assert ours == pytest.approx(expected, abs=1e-4)
    bins = kwargs.get('bins_per_octave', 12)
    assert ours == pytest.approx(ref_pitch_tuning(pitches, bins), abs=1e-6)


@pytest.mark.parametrize('call, error, message', [
    (lambda y: _kivolt.yin(y, fmin=10.0, fmax=1000.0), ValueError,
     'Invalid parameter `fmin`: fmin=10Hz requires frame_length >= 2206, got 2048'),
    (lambda y: _kivolt.yin(y, fmin=27.5, fmax=1000.0, frame_length=512), ValueError,
     'fmin=27.5Hz requires frame_length >= 803, got 512'),
    (lambda y: _kivolt.pyin(y, fmin=100.0, fmax=1000.0, frame_length=0), ValueError,
     'Invalid parameter `fmin`: fmin=100Hz requires frame_length >= 222$'),
    (lambda y: _kivolt.yin(y, fmin=0.0, fmax=1000.0), ValueError, '`fmin`'),
    (lambda y: _kivolt.pyin(y, fmin=-3.0, fmax=1000.0), ValueError, '`fmin`'),
    (lambda y: _kivolt.pyin(y, fmin=math.nan, fmax=1000.0), ValueError, '`fmin`'),
    (lambda y: _kivolt.yin(y, fmin=500.0, fmax=100.0), ValueError, '`fmax`'),
    (lambda y: _kivolt.pyin(y, fmin=100.0, fmax=math.inf), ValueError, '`fmax`'),
    (lambda y: _kivolt.yin(y, fmin=100.0, fmax=1000.0, hop_length=0), ValueError,
     '`hop_length`: must be > 0'),
    (lambda y: _kivolt.yin(y[:100], fmin=100.0, fmax=1000.0), ValueError,
     'need at least 2048 samples, got 100'),
    (lambda y: _kivolt.pyin(y[:0], fmin=100.0, fmax=1000.0, frame_length=2047),
     ValueError, 'need at least 2047 samples, got 2046'),
    (lambda y: _kivolt.piptrack(y[:0]), ValueError, 'Audio validation failed'),
    (lambda y: _kivolt.pitch_tuning([440.0, math.inf]), ValueError, '`pitches`'),
    (lambda y: _kivolt.pitch_tuning([440.0], bins_per_octave=0), ValueError,
     '`bins_per_octave`'),
    (lambda y: _kivolt.estimate_tuning(y=y, bins_per_octave=0), ValueError,
     '`bins_per_octave`'),
    (lambda y: _kivolt.pitch_tuning('440'), TypeError, "argument 'pitches'"),
    (lambda y: _kivolt.pitch_tuning([440.0], resolution='x'), TypeError,
     "argument 'resolution'"),
    (lambda y: _kivolt.yin(y.astype(np.float64), fmin=100.0, fmax=1000.0),
     TypeError, "argument 'y'"),
    (lambda y: _kivolt.pyin(y, fmax=1000.0), TypeError,
     "missing 1 required keyword argument: 'fmin'"),
])
def test_errors(call, error, message):
    y, _ = tone(440.0, 0.5)
    with pytest.raises(error, match=message):
        call(y)


WIDEST_GRID = 'Invalid parameter `fmin`: too far below fmax: fmax / fmin ' \
    'overflows float32'


@pytest.mark.parametrize('call', [
    '_kivolt.pyin(y, fmin=1e-38, fmax=1000.0)',
    '_kivolt.pyin(y, fmin=1e-30, fmax=1e9)',
    '_kivolt.pyin(y, fmin=1e-38, fmax=3e38)',
    '_kivolt.effects.melody_separate(y, fmin=1e-30, fmax=1e9)',
])
def test_pitch_grids_beyond_float32_are_refused(call):
    # fmax / fmin overflowed to infinity, the grid's bin count saturated and
    # wrapped to 0 bins, and the tracker wrote through bin -1.
    done = run_in_child(f'''
        import numpy as np
        y = 0.5 * np.sin(np.arange(22050) * 0.1).astype(np.float32)
        try:
            {call}
        except ValueError as error:
            print(error)
    ''')
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == WIDEST_GRID


def test_pitch_grid_up_to_float32s_widest_ratio_is_tracked():
    # 1e-30 to 1e8 Hz (a ratio of 1e38) still fits float32: 15150 bins.
    y, _ = tone(440.0, 0.1)
    f0, voiced, _ = _kivolt.pyin(y, fmin=1e-30, fmax=1e8)
    assert voiced[2:-2].all()
    np.testing.assert_allclose(f0[2:-2], 440.0, rtol=0.003)


def test_core_and_top_level_are_bound():
    for name in ('yin', 'pyin', 'piptrack', 'estimate_tuning', 'pitch_tuning'):
        assert getattr(_kivolt.core, name) is not getattr(_kivolt, name)
        assert getattr(_kivolt.core, name).__module__ == 'core'
