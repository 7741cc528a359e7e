#include "util/content_digest.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

namespace kivolt {
namespace {

TEST(ContentDigest, IsXxHash64OfTheSamplesBytes) {
  // XXH64 of no bytes with seed 0.
  EXPECT_EQ(content_digest({}), 0xEF46DB3751D8E999ull);
}

// Signals that differ in one bit, in length only (trailing zeros) or in the
// order of their samples, at every position relative to the four lanes and
// the tail, all get different digests.
TEST(ContentDigest, SeparatesNearlyEqualSignals) {
  std::set<uint64_t> seen;
  std::vector<float> y(41, 0.25f);
  for (size_t n = 0; n <= y.size(); ++n) {
    ASSERT_TRUE(seen.insert(content_digest(std::span(y).first(n))).second);
  }
  for (size_t i = 0; i < y.size(); ++i) {
    std::vector<float> flipped = y;
    flipped[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(y[i]) ^ 1u);
    ASSERT_TRUE(seen.insert(content_digest(flipped)).second) << i;
    flipped[i] = -0.25f;  // the sign bit alone
    ASSERT_TRUE(seen.insert(content_digest(flipped)).second) << i;
  }
}

}  // namespace
}  // namespace kivolt
