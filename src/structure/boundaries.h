// Section boundaries of a track from the novelty of its self-similarity
// matrix: a Gaussian-tapered checkerboard kernel slid along the diagonal
// peaks where the feature vectors change character.
//
// Thread safety: pure function.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace kivolt {

inline constexpr size_t kStructureFeatures = 13;
using WindowFeatures = std::array<float, kStructureFeatures>;

// The window indices, ascending, where a new section starts: novelty peaks
// above an adaptive threshold, strongest first, at most 11 and more than 15
// windows apart. None for fewer than 32 windows or features that barely
// change.
std::vector<size_t> pick_boundaries(std::span<const WindowFeatures> features);

}  // namespace kivolt
