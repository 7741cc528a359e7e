/*
 * Tests that ascii_lower lowercases ASCII letters and leaves every other byte untouched.
 */
#include "util/ascii.h"

#include <gtest/gtest.h>

namespace kivolt {
namespace {

TEST(Ascii, LowerLeavesOtherBytes) {
  EXPECT_EQ(ascii_lower("ReFLect_\xC3\x84" "1"), "reflect_\xC3\x84" "1");
}

}  // namespace
}  // namespace kivolt
