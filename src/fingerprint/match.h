// The matching score of two fingerprints, for duplicate detection: the lowest
// bit error rate over small time offsets, mapped to [0, 1]. A score above
// about 0.30 (a bit error rate below about 0.35) indicates the same
// recording; no threshold is applied here.
//
// Thread safety: pure function.
#pragma once

#include "fingerprint/fingerprint.h"

namespace kivolt::fingerprint {

// max(0, 1 - 2 * BER) in [0, 1], where BER is the lowest fraction of
// differing bits between a[i] and b[i + o] over offsets o in [-24, 24]
// (sub-fingerprints) that overlap in at least max(min(|a|, |b|) / 2, 4)
// words. 0 when either is empty or no offset overlaps enough.
float match_score(const Fingerprint& a, const Fingerprint& b);

}  // namespace kivolt::fingerprint
