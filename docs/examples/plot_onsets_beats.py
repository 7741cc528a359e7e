"""
Onset envelope and beats
========================

The onset strength envelope of a drum-like pattern, its onsets and the
beats tracked on it within 60 to 150 BPM (`kivolt.onset_strength`,
`kivolt.onset_detect`, `kivolt.beat_track`).
"""
import matplotlib.pyplot as plt
import numpy as np

import kivolt

sr = 22050
beat = 60.0 / 100.0  # 100 BPM
kicks = [i * beat for i in range(12)]
offbeats = [t + beat / 2 for t in kicks[::2]]
y = (kivolt.clicks(times=kicks, sr=sr, length=8 * sr, click_freq=150.0,
                   click_duration=0.02)
     + 0.5 * kivolt.clicks(times=offbeats, sr=sr, length=8 * sr,
                           click_freq=3000.0, click_duration=0.02)).astype(np.float32)

envelope = kivolt.onset_strength(y, sr=sr)
onsets = kivolt.onset_detect(onset_envelope=envelope, sr=sr)
bpm, beats = kivolt.beat_track(onset_envelope=envelope, sr=sr,
                               bpm_min=60.0, bpm_max=150.0)

times = kivolt.times_like(len(envelope), sr=float(sr))
fig, ax = plt.subplots(figsize=(7, 3))
ax.plot(times, envelope, label="onset strength")
ax.vlines(kivolt.frames_to_time(onsets, sr=float(sr)), 0, envelope.max(),
          color="tab:orange", linestyle="--", label="onsets")
ax.vlines(kivolt.frames_to_time(beats, sr=float(sr)), 0, envelope.max(),
          color="tab:red", linewidth=3, alpha=0.4, label=f"beats ({bpm:.0f} BPM)")
ax.set(xlabel="Time (s)", title="Onset envelope, onsets and beats")
ax.legend(loc="upper right")
fig.tight_layout()
