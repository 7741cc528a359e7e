/*
 * Names a pitch as a svara by rounding its distance from Sa to whole semitones and taking that
 * semitone's pitch class. The MIDI and note-name entry points convert both pitches to Hz and pass
 * them to hz_to_svara.
 */
#include "core/notation/svara.h"

#include <cmath>

#include "core/convert.h"
#include "core/notation/notes.h"

namespace kivolt {

std::string hz_to_svara(float hz, float sa_hz, SvaraStyle style) {
  // A zero or negative pitch would give a NaN or infinite logarithm.
  if (hz <= 0.0f || sa_hz <= 0.0f) return {};
  // For example, 660 Hz over Sa 440 Hz is 12 × log2(1.5) ≈ 7.02, which rounds to 7 and names "Pa"
  // in either style.
  const float semitones = std::round(12.0f * std::log2(hz / sa_hz));
  // NaN or infinite pitches (and their quotients) have no semitone to name.
  if (!std::isfinite(semitones)) return {};
  const auto& names =
      style == SvaraStyle::kCarnatic ? kCarnaticSvaras : kHindustaniSvaras;
  return std::string(names[pitch_class(static_cast<int64_t>(semitones))]);
}

std::string midi_to_svara(float midi, float sa_midi, SvaraStyle style) {
  return hz_to_svara(midi_to_hz(midi, kDefaultA4Hz),
                     midi_to_hz(sa_midi, kDefaultA4Hz), style);
}

Result<std::string> note_to_svara(std::string_view note, std::string_view sa,
                                  SvaraStyle style) {
  // The note is parsed before Sa, so when both names are bad, the note's error is the one
  // returned.
  KV_ASSIGN_OR_RETURN(const float note_midi, note_to_midi(note));
  KV_ASSIGN_OR_RETURN(const float sa_midi, note_to_midi(sa));
  return midi_to_svara(note_midi, sa_midi, style);
}

}  // namespace kivolt
