"""The project's main job until track analysis exists: shows the module's
version and a few unit conversions."""
import _kivolt

print(f"_kivolt {_kivolt.__version__}")
print(f"440 Hz = {_kivolt.hz_to_midi(440.0):.2f} MIDI = "
      f"{_kivolt.hz_to_mel(440.0):.3f} mel (Slaney), "
      f"{_kivolt.hz_to_mel(440.0, htk=True):.3f} mel (HTK)")
print(f"frames [0, 10, 100] at hop 512, 22050 Hz = "
      f"{[round(t, 3) for t in _kivolt.frames_to_time([0, 10, 100])]} s")
print(f"first mel band centres: {_kivolt.mel_frequencies(n_mels=5)}")
