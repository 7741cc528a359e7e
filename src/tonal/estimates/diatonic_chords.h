// Keys and the major and minor triads that belong to them, shared by the
// chord decoder (which prefers a key's own chords) and the key estimate
// (which looks for the key whose chords were heard).
//
// Chord states: 2 * root for the major triad on `root`, 2 * root + 1 for the
// minor one (roots 0 = C ... 11 = B, the order of the record's chord
// templates), then kNoChordState.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace kivolt {

inline constexpr size_t kTriadStates = 24;
inline constexpr size_t kNoChordState = kTriadStates;
inline constexpr size_t kChordStates = kTriadStates + 1;

struct MusicalKey {
  size_t tonic = 0;  // pitch class, 0 = C
  bool minor = false;
};

constexpr size_t triad_state(size_t root, bool minor) {
  return 2 * (root % 12) + (minor ? 1 : 0);
}
constexpr size_t chord_root(size_t state) { return state / 2; }
constexpr bool chord_is_minor(size_t state) { return state % 2 == 1; }

// The triad on the key's tonic.
constexpr size_t tonic_triad(MusicalKey key) {
  return triad_state(key.tonic, key.minor);
}

// Whether `state` is a triad of the key: in major I, ii, iii, IV, V and vi;
// in minor i, III, iv, v, V (of the harmonic minor), VI and VII.
bool is_diatonic(MusicalKey key, size_t state);

// "C", "C#m", ..., or "N" for kNoChordState: the record's chord labels.
std::string chord_state_label(size_t state);

// "A minor", "C# major": the record's key spelling.
std::string key_label(MusicalKey key);

}  // namespace kivolt
