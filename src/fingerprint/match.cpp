#include "fingerprint/match.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace kivolt::fingerprint {
namespace {

// +-24 sub-fingerprints (about 3 s) absorbs different start points, e.g. a
// copy with leading silence trimmed or added.
constexpr int64_t kMaxOffset = 24;
// Fewer compared words than this give too noisy a bit error rate.
constexpr size_t kMinOverlapFloor = 4;
constexpr size_t kBitsPerWord = 32;

}  // namespace

float match_score(const Fingerprint& a, const Fingerprint& b) {
  if (a.empty() || b.empty()) return 0.0f;
  const size_t min_overlap =
      std::max(std::min(a.size(), b.size()) / 2, kMinOverlapFloor);
  const auto len_a = static_cast<int64_t>(a.size());
  const auto len_b = static_cast<int64_t>(b.size());

  float lowest = std::numeric_limits<float>::infinity();
  for (int64_t o = -kMaxOffset; o <= kMaxOffset; ++o) {
    // i ranges over 0 <= i < |a| with 0 <= i + o < |b|.
    const int64_t first = std::max<int64_t>(0, -o);
    const int64_t end = std::min(len_a, len_b - o);
    if (end <= first) continue;
    const auto compared = static_cast<size_t>(end - first);
    if (compared < min_overlap) continue;
    uint64_t differing = 0;
    for (int64_t i = first; i < end; ++i) {
      differing += std::popcount(a[i] ^ b[i + o]);
    }
    const float rate = static_cast<float>(differing) /
                       static_cast<float>(kBitsPerWord * compared);
    lowest = std::min(lowest, rate);
  }
  if (lowest == std::numeric_limits<float>::infinity()) return 0.0f;
  return std::max(0.0f, 1.0f - 2.0f * lowest);
}

}  // namespace kivolt::fingerprint
