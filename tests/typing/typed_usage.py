"""Calls typical of an application, type-checked with `mypy --strict`
against the installed stubs (tests/python/test_stubs.py)."""
import numpy as np
from numpy.typing import NDArray

import kivolt


def loudest_band(y: NDArray[np.float32], sr: int) -> float:
    spectrum: NDArray[np.complex64] = kivolt.stft(y, n_fft=1024)
    power = kivolt.power_to_db(np.abs(spectrum).astype(np.float32) ** 2)
    freqs = kivolt.fft_frequencies(sr=float(sr), n_fft=1024)
    return float(freqs[int(power.mean(axis=1).argmax())])


def describe(y: NDArray[np.float32]) -> str:
    bpm, beats = kivolt.beat_track(y=y)
    times: list[float] = kivolt.frames_to_time(beats)
    label, confidence = kivolt.feature.detect_time_signature(
        kivolt.feature.metrogram(y=y, win_length=64))
    trimmed, (start, end) = kivolt.effects.trim(y)
    record = kivolt.analyze_signal(y, features=["loudness"])
    loudness = float(record["loudness_lufs"])
    key, key_confidence = kivolt.estimate_key(y)
    descriptors = kivolt.chord_descriptors(["C", "G"], 4.0)
    changes: float = descriptors["chord_change_rate"]
    aggression = kivolt.analyze_aggression_signal(y)
    score = aggression["aggression_score"]
    names = [d["name"] for d in kivolt.feature_dependencies() if d["opt_in_only"]]
    return (f"{bpm:.1f} BPM, {len(times)} beats, {label} ({confidence:.2f}), "
            f"{end - start} samples kept, {loudness:.1f} LUFS, {key} "
            f"({key_confidence:.2f}), {changes} changes/s, aggression "
            f"{score}, opt-in: {names}, {len(trimmed)}")


if __name__ == "__main__":
    signal = kivolt.clicks(times=[0.5 * i for i in range(8)], length=4 * 22050)
    print(loudest_band(signal, 22050), describe(signal))
