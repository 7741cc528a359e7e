"""
Spectrogram
===========

The short-time Fourier transform of a rising sweep, as decibels of power
(`kivolt.stft`, `kivolt.power_to_db`).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050
y = kivolt.chirp(fmin=100.0, fmax=8000.0, sr=sr, length=3 * sr)
S = kivolt.stft(y, n_fft=2048, hop_length=512)
power_db = kivolt.power_to_db((np.abs(S) ** 2).astype(np.float32))

times = kivolt.times_like(S.shape[1], sr=float(sr), hop_length=512)
freqs = kivolt.fft_frequencies(sr=float(sr), n_fft=2048)
fig, ax = plt.subplots(figsize=(7, 3.5))
mesh = ax.pcolormesh(times, freqs, power_db, shading="auto")
fig.colorbar(mesh, ax=ax, label="dB")
ax.set(xlabel="Time (s)", ylabel="Frequency (Hz)", title="Power spectrogram of a sweep")
fig.tight_layout()
