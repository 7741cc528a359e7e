// The metre of a piece from its beats: how many tracked beats make a bar, and
// the time signature that names it.
//
// A bar length shows in two ways: the pattern of onsets in the low, middle
// and high registers repeats from bar to bar (it correlates with itself at a
// lag of one bar and not at other lags), and the harmony changes at one
// phase of the bar (the bar-to-bar spectral novelty peaks at the bar line).
// Only the metres music mostly uses are named: three beats to the bar
// ("3/4") or four ("4/4"). A bar twice as long counts for its metre, as a
// beat tracker may count twice as many beats as the music's; two-beat bars
// are read as 4/4, which onset patterns cannot tell from 2/4.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include "rhythm/beat_evidence.h"
#include "rhythm/time_signature.h"

namespace kivolt {

struct Metre {
  // "3/4" or "4/4"; the confidence is the two metres' score margin, in
  // [0, 1].
  TimeSignature signature;
  size_t bar_beats = 4;     // tracked beats per bar: 3, 4, 6 or 8
};

// "4/4" with confidence 0 and 4 beats per bar when there are too few beats
// to compare bars.
Metre estimate_metre(const BeatEvidence& evidence);

}  // namespace kivolt
