/*
 * Checks checked_count, which multiplies counts by an element size and returns either the product
 * or an error naming the parameter, refusing products that wrap and byte totals beyond
 * addressable_bytes().
 */
#include "util/size_limit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kivolt {
namespace {

TEST(CheckedCount, ReturnsTheProductWhenItFits) {
  Result<size_t> n = checked_count("n_fft", {1025, 44}, sizeof(float));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 1025u * 44u);
  // With a zero count the product is 0, and value() returns it, even though the other count is
  // SIZE_MAX.
  EXPECT_EQ(checked_count("n", {0, SIZE_MAX}, sizeof(float)).value(), 0u);
}

TEST(CheckedCount, AWrappingProductNamesTheArgument) {
  // 2^33 × 2^31 elements wrap to 0 in 64 bits; unchecked, that allocates
  // nothing and is then written past.
  Result<size_t> n =
      checked_count("n_mels", {size_t{1} << 33, size_t{1} << 31}, 1);
  ASSERT_TRUE(n.is_error());
  EXPECT_EQ(n.error().message(), "Invalid parameter `n_mels`: the size overflows");
}

TEST(CheckedCount, BytesBeyondAddressableMemoryAreRefused) {
  const uint64_t limit = addressable_bytes();
  // limit / 4 elements of 4 bytes stay within the limit; one element more exceeds it.
  EXPECT_TRUE(checked_count("length", {limit / 4}, 4).ok());
  Result<size_t> n = checked_count("length", {limit / 4 + 1}, 4);
  ASSERT_TRUE(n.is_error());
  EXPECT_EQ(n.error().param(), "length");
}

}  // namespace
}  // namespace kivolt
