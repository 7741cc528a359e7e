// Pitches named as svaras relative to a tonic Sa, in Carnatic and in
// Hindustani spelling. A pitch below Sa or in another octave gets the name of
// its pitch class; no octave marks are written.
//
// Pure functions, safe from any thread. Unusable pitches (at or below 0 Hz,
// NaN, beyond float range) give the empty string.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "error/kivolt_error.h"

namespace kivolt {

enum class SvaraStyle { kCarnatic, kHindustani };

// Svara names by semitone above Sa (0..11).
inline constexpr std::array<std::string_view, 12> kCarnaticSvaras = {
    "Sa", "Ri1", "Ri2", "Ga1", "Ga2", "Ma1",
    "Ma2", "Pa", "Da1", "Da2", "Ni1", "Ni2"};
inline constexpr std::array<std::string_view, 12> kHindustaniSvaras = {
    "Sa", "re", "Re", "ga", "Ga", "ma", "Ma", "Pa", "dha", "Dha", "ni", "Ni"};

// Name of the pitch `hz` above the tonic `sa_hz`, to the nearest semitone.
std::string hz_to_svara(float hz, float sa_hz, SvaraStyle style);

// hz_to_svara of two MIDI numbers (A4 = 440 Hz).
std::string midi_to_svara(float midi, float sa_midi, SvaraStyle style);

// hz_to_svara of two note names; the error of the first name note_to_midi
// rejects.
Result<std::string> note_to_svara(std::string_view note, std::string_view sa,
                                  SvaraStyle style);

}  // namespace kivolt
