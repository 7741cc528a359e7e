/*
 * Finds section starts in several steps. It centres each window's feature vector and scales it to
 * unit length, then builds the cosine self-similarity matrix. A Gaussian-tapered checkerboard
 * kernel slides along that matrix's diagonal to form a novelty curve. The strongest well-spaced
 * peaks above an adaptive threshold are then picked greedily. pick_boundaries runs these steps in
 * order, and each helper returns empty so that it can stop early.
 */
#include "structure/boundaries.h"

#include <algorithm>
#include <cmath>

namespace kivolt {
namespace {

constexpr size_t kMinWindows = 32;
// The checkerboard kernel: 16 x 16, centred between windows 7 and 8.
constexpr size_t kKernel = 16;
constexpr size_t kHalfKernel = kKernel / 2;
constexpr float kKernelCentre = 7.5f;
constexpr float kKernelSpread = 32.0f;  // 2 x the Gaussian's variance
// Features whose spread is this small (absolutely, or against their size)
// hold no sections.
constexpr float kMinSpread = 0.001f;
constexpr float kMinRelativeSpread = 0.01f;
constexpr float kMinNorm = 1e-6f;
constexpr float kUnitNormFloor = 1e-9f;
constexpr float kMinNovelty = 1e-6f;
constexpr float kThresholdDeviations = 2.0f;
constexpr float kMinThreshold = 0.25f;
constexpr size_t kMinSpacing = 15;  // windows; accepted peaks lie further apart
constexpr size_t kMaxBoundaries = 11;

using Kernel = std::array<std::array<float, kKernel>, kKernel>;

Kernel checkerboard_kernel() {
  Kernel k{};
  for (size_t i = 0; i < kKernel; ++i) {
    const float a = static_cast<float>(i) - kKernelCentre;
    for (size_t j = 0; j < kKernel; ++j) {
      const float b = static_cast<float>(j) - kKernelCentre;
      // The centre 7.5 never equals an index, so neither a nor b is ever 0. Cells in quadrants on
      // the same side of the centre get +1 and the cross quadrants get -1, which rewards
      // similarity within each half and penalises it across the halves.
      const float sign = a * b > 0.0f ? 1.0f : -1.0f;
      // The taper weights cells near the centre most: the innermost cells get exp(-0.5 / 32) ≈
      // 0.98 and the corners get exp(-112.5 / 32) ≈ 0.03.
      k[i][j] = sign * std::exp(-(a * a + b * b) / kKernelSpread);
    }
  }
  return k;
}

float norm(const WindowFeatures& v) {
  float sum = 0.0f;
  for (const float x : v) sum += x * x;
  return std::sqrt(sum);
}

// The feature vectors centred on their mean and scaled to unit length;
// empty when they barely change.
std::vector<WindowFeatures> centred_directions(
    std::span<const WindowFeatures> features) {
  const float n = static_cast<float>(features.size());
  WindowFeatures mean{};
  for (const WindowFeatures& v : features) {
    for (size_t d = 0; d < kStructureFeatures; ++d) mean[d] += v[d];
  }
  for (float& m : mean) m /= n;
  std::vector<WindowFeatures> u(features.size());
  float largest = kMinNorm, spread = 0.0f;
  for (size_t k = 0; k < features.size(); ++k) {
    largest = std::max(largest, norm(features[k]));
    for (size_t d = 0; d < kStructureFeatures; ++d) {
      u[k][d] = features[k][d] - mean[d];
    }
    spread = std::max(spread, norm(u[k]));
  }
  // spread is the largest distance of any window from the mean. It must exceed both 0.001 and 1%
  // of the longest raw vector, so features that sit at a large constant offset and barely move
  // still count as flat.
  if (spread <= kMinSpread || spread <= kMinRelativeSpread * largest) return {};
  for (WindowFeatures& v : u) {
    const float length = norm(v);
    // A window at the mean stays a near-zero vector instead of being divided by almost nothing, so
    // its similarity to every window is about 0.
    if (!(length > kUnitNormFloor)) continue;
    for (float& x : v) x /= length;
  }
  return u;
}

// The kernel's response along the diagonal of the self-similarity matrix,
// 0 where the kernel does not fit.
std::vector<float> novelty_curve(std::span<const WindowFeatures> u) {
  const size_t n = u.size();
  std::vector<float> similarity(n * n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      float dot = 0.0f;
      for (size_t d = 0; d < kStructureFeatures; ++d) dot += u[i][d] * u[j][d];
      similarity[i * n + j] = dot;
    }
  }
  static const Kernel kernel = checkerboard_kernel();
  std::vector<float> novelty(n, 0.0f);
  // Only centres whose 16-window block fits are scored, using rows and columns t - 8 through t +
  // 7. With 32 windows that is t = 8 through 24.
  for (size_t t = kHalfKernel; t + kHalfKernel <= n; ++t) {
    float sum = 0.0f;
    for (size_t i = 0; i < kKernel; ++i) {
      const float* row = &similarity[(t - kHalfKernel + i) * n + t - kHalfKernel];
      for (size_t j = 0; j < kKernel; ++j) sum += kernel[i][j] * row[j];
    }
    novelty[t] = sum;
  }
  return novelty;
}

// Mean plus two standard deviations of the positive values, at least 0.25.
float adaptive_threshold(std::span<const float> novelty) {
  float sum = 0.0f;
  size_t count = 0;
  for (const float v : novelty) {
    // Only positive values enter the statistics, so the zeros outside the kernel's reach do not
    // pull the mean down.
    if (v > 0.0f) sum += v, ++count;
  }
  if (count == 0) return kMinThreshold;
  const float mean = sum / static_cast<float>(count);
  float squares = 0.0f;
  for (const float v : novelty) {
    if (v > 0.0f) squares += (v - mean) * (v - mean);
  }
  const float deviation = std::sqrt(squares / static_cast<float>(count));
  return std::max(mean + kThresholdDeviations * deviation, kMinThreshold);
}

}  // namespace

std::vector<size_t> pick_boundaries(std::span<const WindowFeatures> features) {
  const size_t n = features.size();
  if (n < kMinWindows) return {};
  const std::vector<WindowFeatures> u = centred_directions(features);
  if (u.empty()) return {};
  std::vector<float> novelty = novelty_curve(u);
  const float peak = std::max(0.0f, *std::max_element(novelty.begin(),
                                                      novelty.end()));
  if (peak <= kMinNovelty) return {};
  // After dividing by the peak, the strongest value is 1 and negative responses are 0, so the
  // threshold's 0.25 floor is relative to the peak.
  for (float& v : novelty) v = std::max(0.0f, v / peak);
  const float threshold = adaptive_threshold(novelty);

  std::vector<size_t> candidates;
  for (size_t t = 1; t + 1 < n; ++t) {
    // A strict rise on the left but a tie allowed on the right makes a plateau count once, at its
    // first index.
    if (novelty[t] >= threshold && novelty[t] > novelty[t - 1] &&
        novelty[t] >= novelty[t + 1]) {
      candidates.push_back(t);
    }
  }
  // stable_sort keeps equally strong peaks in index order, so the earlier one is considered first
  // for spacing.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](size_t a, size_t b) { return novelty[a] > novelty[b]; });
  std::vector<size_t> accepted;
  for (const size_t t : candidates) {
    if (accepted.size() == kMaxBoundaries) break;
    const bool spaced = std::all_of(
        accepted.begin(), accepted.end(), [&](size_t a) {
          // Spacing is checked against every accepted peak. With peaks at 50 (1.0) and 40 (0.9),
          // 50 is taken first and 40, only 10 windows away, is dropped.
          return (t > a ? t - a : a - t) > kMinSpacing;
        });
    if (spaced) accepted.push_back(t);
  }
  std::sort(accepted.begin(), accepted.end());
  return accepted;
}

}  // namespace kivolt
