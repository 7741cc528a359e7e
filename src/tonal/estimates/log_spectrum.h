// The magnitude spectrum of a signal on a logarithmic frequency axis, a
// whole number of bands per semitone over whole octaves, for the key and
// chord estimates.
//
// Each octave is a constant-Q transform of the signal halved by the
// half-band decimator until that octave lies well below the halved rate:
// the transform's own halving keeps no anti-alias filter, and without one
// the treble folds into the bass octaves, where the estimates look for the
// bass note. Every octave is read at the lowest rate that holds it, which
// is also where its transform costs least.
//
// Thread safety: pure functions; the octaves run on the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// A signal and its successive halvings by the half-band decimator.
class SignalHalvings {
 public:
  // y (sr Hz, finite and non-empty) is borrowed and must outlive this.
  SignalHalvings(std::span<const float> y, uint32_t sr) : y_(y), sr_(sr) {}

  uint32_t sr() const { return sr_; }
  // The signal halved `times` times (0: y itself), at sr / 2^times Hz.
  // Errors: those of resample.
  Result<std::span<const float>> halved(size_t times);

 private:
  std::span<const float> y_;
  uint32_t sr_;
  std::vector<std::vector<float>> halvings_;
};

struct LogSpectrumLayout {
  int lowest_note = 24;  // MIDI note of the first octave's first semitone
  size_t octaves = 6;
  size_t bands_per_semitone = 1;  // odd: the middle band sits on the note
  float tuning = 0.0f;  // semitones the notes lie above A4 = 440 Hz
  // Kernels this many times longer than the band spacing asks for, which
  // narrows each band: with one band per semitone, 2 keeps most of a
  // note's neighbours out of its band.
  float filter_scale = 1.0f;
};

struct LogSpectrum {
  // (bands_per_semitone * 12 * octaves) x frames, rows rising in frequency.
  Matrix<float> magnitude;
  double frame_seconds = 0.0;  // frame t is centred at the excerpt's start
                               // plus t * frame_seconds
};

// Frequency (Hz) of band k of a spectrum with this layout.
double log_spectrum_band_hz(const LogSpectrumLayout& layout, double band);

// Frames `hop` samples apart (at signal.sr(); a power of two) of the
// excerpt of `seconds` starting at `start_sec` (clamped to the signal).
// Octaves too high for the rate stay 0; with none low enough there is no
// frame. Errors: those of resample and cqt.
Result<LogSpectrum> log_spectrum(SignalHalvings& signal,
                                 const LogSpectrumLayout& layout, size_t hop,
                                 double start_sec, double seconds);

}  // namespace kivolt
