"""
Chroma and chords
=================

The pitch classes of four triads, from the STFT chromagram and from the
harmonic pitch-class profile, with the chords read from each second
(`kivolt.chroma_stft`, `kivolt.hpcp`, `kivolt.chords_from_beats`).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050


def triad(root):
    midi = kivolt.note_to_midi(root)
    return sum(kivolt.tone(kivolt.midi_to_hz(midi + step), sr=sr, length=sr)
               for step in (0, 4, 7)) / 3


y = np.concatenate([triad(n) for n in ("C4", "A3", "F3", "G3")]).astype(np.float32)
chroma = kivolt.chroma_stft(y=y, sr=float(sr))
power = (np.abs(kivolt.stft(y)) ** 2).astype(np.float32)
profile = kivolt.hpcp(power, kivolt.fft_frequencies(sr=float(sr)))
seconds = kivolt.time_to_frames([0.0, 1.0, 2.0, 3.0], sr=float(sr))
chords = kivolt.chords_from_beats(profile, seconds)

classes = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
fig, axes = plt.subplots(2, 1, figsize=(7, 5), sharex=True)
for ax, matrix, name in zip(axes, (chroma, profile), ("chroma_stft", "hpcp")):
    ax.imshow(matrix, aspect="auto", origin="lower", interpolation="nearest")
    ax.set_yticks(range(12), classes)
    ax.set_title(name)
for frame, label in zip(seconds, chords):
    axes[1].text(frame + 2, 10.5, label, color="white")
axes[1].set_xlabel("Frame")
fig.tight_layout()
