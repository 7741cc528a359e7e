"""
Constant-Q transform
====================

Three notes of a rising arpeggio on a constant-Q axis, where each octave
has the same number of bins (`kivolt.cqt`, `kivolt.amplitude_to_db`).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050
notes = ["C3", "E3", "G3", "C4"]
y = np.concatenate([kivolt.tone(kivolt.note_to_hz(n), sr=sr, length=sr // 2)
                    for n in notes]).astype(np.float32)
fmin = kivolt.note_to_hz("C2")
C = kivolt.cqt(y, sr=sr, fmin=fmin, n_bins=48)
C_db = kivolt.amplitude_to_db(np.abs(C).astype(np.float32))

freqs = kivolt.cqt_frequencies(48, fmin=fmin)
times = kivolt.times_like(C.shape[1], sr=float(sr))
fig, ax = plt.subplots(figsize=(7, 3.5))
ax.pcolormesh(times, np.arange(48), C_db, shading="auto")
ticks = np.arange(0, 48, 12)
ax.set_yticks(ticks, [kivolt.hz_to_note(float(freqs[i])) for i in ticks])
ax.set(xlabel="Time (s)", ylabel="Note", title="Constant-Q transform of C-E-G-C")
fig.tight_layout()
