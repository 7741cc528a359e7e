#include "tonal/estimates/beat_segments.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivolt {
namespace {

using Boundaries = std::vector<size_t>;

TEST(BeatSegments, BeatsTooCloseToANeighbourLeaveNoSliver) {
  // Frames of 50 ms over 2 s: beats at the very start, 50 ms after another
  // and 50 ms before the end are left out.
  const std::vector<double> beats = {1.95, 0.01, 0.5, 0.55, 1.0};
  EXPECT_EQ(segment_boundaries(beats, 0.05, 40), (Boundaries{0, 10, 20, 40}));
}

TEST(BeatSegments, WithoutTwoBeatsSegmentsAreHalfASecond) {
  const std::vector<double> one = {1.0};
  EXPECT_EQ(segment_boundaries(one, 0.05, 45),
            (Boundaries{0, 10, 20, 30, 40, 45}));
  EXPECT_EQ(segment_boundaries({}, 0.05, 0), (Boundaries{0}));
}

TEST(BeatSegments, MeansAreTakenOverEachSegmentsFrames) {
  const Matrix<float> ramp{1, 6, {0, 1, 2, 3, 4, 5}};
  const Matrix<float> means = segment_means(ramp, Boundaries{0, 2, 6});
  EXPECT_EQ(means.data, (std::vector<float>{0.5f, 3.5f}));
}

}  // namespace
}  // namespace kivolt
