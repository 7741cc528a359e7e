// The three most likely keys with their Camelot codes and scores.
#include "analyze/stage.h"
#include "tonal/key.h"

namespace kivolt {

Status key_candidates_stage(StageContext& c) {
  std::vector<KeyCandidateEntry> entries;
  for (KeyCandidate& candidate : detect_key_candidates(*c.record.chroma_mean)) {
    entries.emplace_back(std::move(candidate.key), std::move(candidate.camelot),
                         candidate.score);
  }
  c.record.key_candidates = std::move(entries);
  return ok_status();
}

}  // namespace kivolt
