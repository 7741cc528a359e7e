"""Onset strength envelopes and onset picking."""
import numpy as np
import pytest

import _kivolt

SR = 22050


def click_track(times, seconds=4.0):
    """Short 1 kHz bursts that end within a frame, so each gives one onset."""
    return _kivolt.clicks(times=times, length=int(SR * seconds),
                          click_duration=0.005)


def ref_spectral_flux(y, hop):
    mel = _kivolt.melspectrogram(y=y, hop_length=hop).astype(np.float64)
    db = 10 * np.log10(np.maximum(mel, 1e-10))
    db = np.maximum(db, db.max() - 80)
    flux = np.maximum(0, np.diff(db, axis=1)).mean(axis=0)
    pad = 2048 // (2 * hop) if 2 * hop <= 2048 else 0
    return np.concatenate([np.zeros(pad + 1), flux])


@pytest.mark.parametrize('hop', [256, 512, 2048])
def test_spectral_flux_matches_its_definition(hop):
    y = click_track([0.5, 1.3, 2.2])
    envelope = _kivolt.onset_strength(y, hop_length=hop)
    np.testing.assert_allclose(envelope, ref_spectral_flux(y, hop),
                               rtol=1e-4, atol=1e-4)


def test_first_values_are_padding():
    envelope = _kivolt.onset_strength(click_track([0.01]))
    assert envelope[:3].tolist() == [0.0, 0.0, 0.0]
    assert envelope[3] > 0


def stft_frames(y):
    return 1 + len(y) // 512


def ref_energy_flux(y):
    x = np.abs(_kivolt.stft(y, hop_length=512).astype(np.complex128)) ** 2
    value = np.maximum(0, np.diff(x, axis=1)).mean(axis=0)
    return np.concatenate([np.zeros(3), value])


def ref_phase_deviation(y):
    x = _kivolt.stft(y, hop_length=512).astype(np.complex128)
    phi = np.angle(x)
    d = phi[:, 2:] - 2 * phi[:, 1:-1] + phi[:, :-2]
    w = d - 2 * np.pi * np.floor((d + np.pi) / (2 * np.pi))
    value = (np.abs(x[:, 2:]) * np.abs(w)).mean(axis=0)
    return np.concatenate([np.zeros(4), value])


def ref_complex_deviation(y):
    x = _kivolt.stft(y, hop_length=512).astype(np.complex128)
    phi = np.angle(x)
    predicted = np.abs(x[:, 1:-1]) * np.exp(1j * (2 * phi[:, 1:-1] - phi[:, :-2]))
    value = np.abs(x[:, 2:] - predicted).mean(axis=0)
    return np.concatenate([np.zeros(4), value])


@pytest.mark.parametrize('method,reference', [
    ('energy', ref_energy_flux), ('RMS', ref_energy_flux),
    ('Phase', ref_phase_deviation), ('complex', ref_complex_deviation),
])
def test_envelope_variants(method, reference):
    y = click_track([0.3, 0.9], seconds=1.5)
    out = _kivolt.onset_strength_method(y, method=method)
    expected = reference(y)
    assert len(out) == stft_frames(y) + 2
    np.testing.assert_allclose(out, expected, rtol=2e-3,
                               atol=2e-4 * expected.max())


@pytest.mark.parametrize('method,minimum', [
    ('flux', 2), ('energy', 2), ('phase', 3), ('complex', 3)])
def test_short_signals_give_unpadded_zeros(method, minimum):
    for frames in range(1, minimum + 1):
        y = np.full(512 * (frames - 1), 0.1, dtype=np.float32)
        if len(y) == 0:
            if method != 'flux':
                continue  # the STFT refuses an empty signal
        out = _kivolt.onset_strength_method(y, method=method)
        expected_length = frames if frames < minimum else frames + 2
        assert len(out) == expected_length


def test_method_names():
    y = click_track([0.5], seconds=1.0)
    flux = _kivolt.onset_strength(y)
    for name in ('spectral_flux', 'SpectralFlux', 'FLUX'):
        np.testing.assert_array_equal(
            _kivolt.onset_strength_method(y, method=name), flux)
    with pytest.raises(ValueError) as info:
        _kivolt.onset_strength_method(y, method='Spectral-Flux')
    assert str(info.value) == ("Invalid onset method 'Spectral-Flux'. Valid: "
                               "'spectral_flux', 'energy', 'phase', 'complex'")


TIMES = [0.5, 1.0, 1.7, 2.2, 3.1]


@pytest.mark.parametrize('hop', [256, 512, 1024])
@pytest.mark.parametrize('backtrack', [False, True])
def test_clicks_are_found_at_their_frames(hop, backtrack):
    onsets = _kivolt.onset_detect(y=click_track(TIMES), hop_length=hop,
                                  backtrack=backtrack)
    expected = [round(t * SR / hop) for t in TIMES]
    assert len(onsets) == len(expected)
    for found, frame in zip(onsets, expected):
        assert abs(found - frame) <= 1


def test_picking_rules_on_an_explicit_envelope():
    envelope = np.zeros(40, dtype=np.float32)
    envelope[[5, 6, 7]] = 1.0            # a plateau: the first frame wins
    envelope[20] = 0.8
    envelope[[15, 16, 17, 18, 19]] = [0.5, 0.4, 0.3, 0.2, 0.1]
    envelope[30] = 0.02                  # below the mean + delta
    # The default spacing at 22050 Hz and hop 512 is one frame.
    assert _kivolt.onset_detect(onset_envelope=envelope) == [5, 6, 7, 15, 20]
    assert _kivolt.onset_detect(onset_envelope=envelope, wait=3) == [5, 15, 20]
    # Backtracking moves each onset to the lowest point between the previous
    # moved onset (included) and itself, the later frame winning ties; so 20
    # falls back onto 14 like 15 did.
    assert _kivolt.onset_detect(onset_envelope=envelope, wait=3,
                                backtrack=True) == [4, 14, 14]
    # wait 0 and the default spacing agree; y is ignored with an envelope.
    assert (_kivolt.onset_detect(onset_envelope=envelope, wait=1,
                                 y=np.zeros(3, np.float32)) ==
            _kivolt.onset_detect(onset_envelope=envelope))


@pytest.mark.parametrize('envelope', [[], [0.0, 0.0, 0.0], [-1.0, -2.0]])
def test_envelopes_without_a_positive_value_have_no_onsets(envelope):
    array = np.array(envelope, dtype=np.float32)
    assert _kivolt.onset_detect(onset_envelope=array) == []


def test_silence_and_errors():
    silence = np.zeros(SR, dtype=np.float32)
    assert not _kivolt.onset_strength(silence).any()
    assert _kivolt.onset_detect(y=silence) == []
    with pytest.raises(ValueError) as info:
        _kivolt.onset_detect()
    assert str(info.value) == ('Invalid parameter `y`: either y or '
                               'onset_envelope must be provided')
    for call in (lambda: _kivolt.onset_strength(silence, hop_length=0),
                 lambda: _kivolt.onset_detect(y=silence, hop_length=0),
                 lambda: _kivolt.onset_detect(onset_envelope=silence,
                                              hop_length=0)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == 'Invalid parameter `hop_length`: must be > 0'
