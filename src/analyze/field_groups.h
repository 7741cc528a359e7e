// The record fields each catalogue feature owns: what a re-analysis for the
// feature replaces in a cached record, and what leaves a record when the
// feature was only computed for others.
//
// Thread safety: pure functions.
#pragma once

#include "analyze/catalogue.h"
#include "analyze/track_analysis.h"

namespace kivolt {

// Copies the fields `feature` owns from `from` into `to`, each replacing the
// stored value (absent values included).
void copy_field_group(Feature feature, const TrackAnalysis& from,
                      TrackAnalysis& to);

// Removes the optional fields `feature` owns from `r`.
void clear_field_group(Feature feature, TrackAnalysis& r);

}  // namespace kivolt
