"""
Structure
=========

The sections of a piece in three parts (a held chord, a beat, the chord
again) found by the analysis, over its energy curve
(`kivolt.analyze_signal` with the ``structure`` feature).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050
chord = sum(kivolt.tone(f, sr=sr, length=8 * sr) for f in (220.0, 277.18, 329.63)) / 3
drums = kivolt.clicks(times=[0.25 * i for i in range(32)], sr=sr, length=8 * sr,
                      click_duration=0.02)
y = np.concatenate([chord, drums, chord]).astype(np.float32)

record = kivolt.analyze_signal(y, sr=sr, features=["structure"])
energy = np.array(record["energy_curve"])
hop = record["energy_curve_hop_sec"]

fig, ax = plt.subplots(figsize=(7, 3))
ax.plot(np.arange(len(energy)) * hop, energy, color="black", label="energy")
for i, segment in enumerate(record["segments"]):
    ax.axvspan(segment["start_sec"], segment["end_sec"], alpha=0.25,
               color=f"C{i}", label=f"section {i + 1}")
ax.set(xlabel="Time (s)", title="Sections found by the structure analysis")
ax.legend(loc="lower right")
fig.tight_layout()
