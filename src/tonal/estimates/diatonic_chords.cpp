/*
 * Tests whether a chord state is a triad of a key by rebuilding each scale-degree triad from the
 * tonic plus its interval and comparing states, and turns chord states and keys into the record's
 * text labels.
 */
#include "tonal/estimates/diatonic_chords.h"

#include <array>

#include "tonal/chords.h"
#include "tonal/pitch_class_names.h"

namespace kivolt {
namespace {

struct Degree {
  size_t interval;  // semitones above the tonic
  bool minor;
};
// Major keys have no triad on the seventh degree, and minor keys list degree 7 twice, once as the
// minor v and once as the major V.
constexpr std::array<Degree, 6> kMajorDegrees = {
    {{0, false}, {2, true}, {4, true}, {5, false}, {7, false}, {9, true}}};
constexpr std::array<Degree, 7> kMinorDegrees = {{{0, true},
                                                  {3, false},
                                                  {5, true},
                                                  {7, true},
                                                  {7, false},
                                                  {8, false},
                                                  {10, false}}};

template <size_t N>
bool holds(const std::array<Degree, N>& degrees, size_t tonic, size_t state) {
  for (const Degree& d : degrees) {
    // triad_state wraps tonic + interval modulo 12, so A minor (9) plus 3 gives root 0, C major,
    // state 0.
    if (triad_state(tonic + d.interval, d.minor) == state) return true;
  }
  return false;
}

}  // namespace

bool is_diatonic(MusicalKey key, size_t state) {
  // States from kTriadStates up, including kNoChordState, are never diatonic.
  if (state >= kTriadStates) return false;
  return key.minor ? holds(kMinorDegrees, key.tonic, state)
                   : holds(kMajorDegrees, key.tonic, state);
}

std::string chord_state_label(size_t state) {
  if (state >= kTriadStates) return "N";
  return format_chord(chord_root(state), chord_is_minor(state) ? "min" : "maj");
}

std::string key_label(MusicalKey key) {
  return std::string(kSharpPitchClassNames[key.tonic % 12]) +
         (key.minor ? " minor" : " major");
}

}  // namespace kivolt
