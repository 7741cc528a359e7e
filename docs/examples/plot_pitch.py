"""
Pitch track
===========

The fundamental of a gliding tone with a pause, tracked by pYIN, over its
spectrogram; unvoiced frames have no pitch (`kivolt.pyin`).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050
glide = kivolt.chirp(fmin=180.0, fmax=420.0, sr=sr, length=sr)
y = np.concatenate([glide, np.zeros(sr // 2, dtype=np.float32),
                    kivolt.tone(330.0, sr=sr, length=sr)]).astype(np.float32)

f0, voiced, probability = kivolt.pyin(y, fmin=100.0, fmax=800.0, sr=sr,
                                      frame_length=2048, hop_length=512)
S_db = kivolt.amplitude_to_db(np.abs(kivolt.stft(y)).astype(np.float32))

times = kivolt.times_like(len(f0), sr=float(sr))
freqs = kivolt.fft_frequencies(sr=float(sr))
fig, ax = plt.subplots(figsize=(7, 3.5))
ax.pcolormesh(kivolt.times_like(S_db.shape[1], sr=float(sr)), freqs, S_db,
              shading="auto", cmap="gray_r")
ax.plot(times, f0, color="tab:cyan", linewidth=2, label="pYIN f0")
ax.set(ylim=(0, 1000), xlabel="Time (s)", ylabel="Hz", title="Pitch track")
ax.legend(loc="upper right")
fig.tight_layout()
