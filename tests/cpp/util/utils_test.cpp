/*
 * Tests the padding and framing helpers: pad_center puts data in the middle of a zero-filled
 * vector and refuses a smaller target, pad_reflect and pad_edge extend both ends by mirrored or
 * repeated samples, and frame cuts a signal into overlapping columns and reports bad lengths as
 * errors.
 */
#include "util/utils.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivolt {
namespace {

using Samples = std::vector<float>;

TEST(Utils, PadCenterPlacesDataInTheMiddle) {
  struct Case {
    Samples data;
    size_t size;
    Samples expected;
  };
  // Odd padding puts the smaller half on the left: 8 - 3 = 5 gives 2 zeros before and 3 after, and
  // 5 - 2 = 3 gives 1 before and 2 after.
  const Case kCases[] = {
      {{1, 2, 3}, 8, {0, 0, 1, 2, 3, 0, 0, 0}},
      {{1, 2, 3}, 3, {1, 2, 3}},
      {{1, 2}, 5, {0, 1, 2, 0, 0}},
      {{}, 2, {0, 0}},
  };
  for (const Case& c : kCases) {
    Result<Samples> padded = pad_center(c.data, c.size);
    ASSERT_TRUE(padded.ok());
    EXPECT_EQ(padded.value(), c.expected);
  }
}

TEST(Utils, PadCenterRejectsShrinking) {
  Result<Samples> padded = pad_center(Samples{1, 2, 3}, 2);
  ASSERT_TRUE(padded.is_error());
  EXPECT_EQ(padded.error().message(),
            "Invalid parameter `size`: target size 2 < input length 3");
}

TEST(Utils, EdgeAndReflectPadding) {
  struct Case {
    bool reflect;
    Samples x;
    size_t p;
    Samples expected;
  };
  // With p = 4, more than the two samples a mirror can supply, each side then repeats the sample
  // the mirror ends on: 3 on the left, 1 on the right; an empty input gives zeros.
  const Case kCases[] = {
      {true, {1, 2, 3}, 2, {3, 2, 1, 2, 3, 2, 1}},
      {true, {1, 2, 3}, 4, {3, 3, 3, 2, 1, 2, 3, 2, 1, 1, 1}},
      {true, {5}, 2, {5, 5, 5, 5, 5}},
      {true, {1, 2, 3}, 0, {1, 2, 3}},
      {true, {}, 1, {0, 0}},
      {false, {1, 2, 3}, 2, {1, 1, 1, 2, 3, 3, 3}},
      {false, {4}, 1, {4, 4, 4}},
      {false, {}, 1, {0, 0}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.reflect ? pad_reflect(c.x, c.p) : pad_edge(c.x, c.p),
              c.expected);
  }
}

TEST(Utils, FrameDropsTrailingSamples) {
  Samples x(11);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  Result<Matrix<float>> frames = frame(x, 4, 3);
  ASSERT_TRUE(frames.ok());
  const Matrix<float>& m = frames.value();
  ASSERT_EQ(m.rows, 4u);
  ASSERT_EQ(m.cols, 3u);
  // Column i starts at sample i * 3 and row k is the offset in it; 11 samples give (11 - 4) / 3 +
  // 1 = 3 frames, ending at sample 9, so sample 10 is dropped.
  for (size_t k = 0; k < 4; ++k) {
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(m.at(k, i), float(i * 3 + k));
  }
}

TEST(Utils, FrameErrors) {
  struct Case {
    size_t samples, frame_length, hop_length;
    const char* message;
  };
  const Case kCases[] = {
      {3, 4, 1, "Insufficient data: need at least 4 samples, got 3"},
      {8, 4, 0, "Invalid parameter `hop_length`: must be > 0"},
      {8, 0, 1, "Invalid parameter `frame_length`: must be > 0"},
  };
  for (const Case& c : kCases) {
    Result<Matrix<float>> frames =
        frame(Samples(c.samples), c.frame_length, c.hop_length);
    ASSERT_TRUE(frames.is_error());
    EXPECT_EQ(frames.error().message(), c.message);
  }
}

}  // namespace
}  // namespace kivolt
