// The sharp spellings of the twelve pitch classes, in semitone order from C:
// the names key estimates and chord labels are written with.
#pragma once

#include <array>
#include <string_view>

#include "tonal/hpcp.h"

namespace kivolt {

inline constexpr std::array<std::string_view, kPitchClasses>
    kSharpPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                             "F#", "G",  "G#", "A",  "A#", "B"};

}  // namespace kivolt
