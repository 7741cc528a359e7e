#include "util/subnormals.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivolt {
namespace {

// Out of line, from volatile operands: the products are computed at run
// time, under the thread's control state of the moment.
[[gnu::noinline]] float product(float a, float b) {
  volatile float x = a, y = b;
  return x * y;
}

TEST(SubnormalsFlushed, FlushesInsideTheScopeAndRestoresAfter) {
  const float tiny = std::numeric_limits<float>::min();  // smallest normal
  const float subnormal = tiny / 4.0f;
  ASSERT_GT(product(tiny, 0.25f), 0.0f);
  {
    const SubnormalsFlushed flushed;
    EXPECT_EQ(product(tiny, 0.25f), 0.0f);      // a subnormal result
    EXPECT_EQ(product(subnormal, 4.0f), 0.0f);  // a subnormal input
    EXPECT_EQ(product(tiny, 2.0f), 2.0f * tiny);
  }
  EXPECT_EQ(product(tiny, 0.25f), subnormal);
}

}  // namespace
}  // namespace kivolt
