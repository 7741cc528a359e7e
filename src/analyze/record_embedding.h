// The embedding of an analysis record: its descriptors as the embedding
// reads them.
//
// Thread safety: pure function.
#pragma once

#include "analyze/track_analysis.h"
#include "similarity/embedding.h"

namespace kivolt {

// The 48 embedding values of the record's descriptors.
Embedding embed_record(const TrackAnalysis& record);

}  // namespace kivolt
