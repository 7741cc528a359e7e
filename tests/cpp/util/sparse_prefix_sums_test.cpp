#include "util/sparse_prefix_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kivolt {
namespace {

// The sums kept at unordered, repeated indices (0 and the end among them)
// are bit for bit those of a running sum over every element.
TEST(SparsePrefixSums, EqualsTheRunningSumOfEveryElement) {
  std::mt19937 rng(3);
  std::normal_distribution<double> value(0.0, 1e3);
  std::vector<double> x(5000);
  for (double& v : x) v = value(rng);
  std::vector<double> running(x.size() + 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i) running[i + 1] = running[i] + x[i];

  std::uniform_int_distribution<size_t> index(0, x.size());
  std::vector<size_t> at = {x.size(), 0, 17, 17, 4999};
  for (int k = 0; k < 60; ++k) at.push_back(index(rng));
  SparsePrefixSums sums(at);
  size_t expected_begin = 0;
  sums.fill([&](size_t begin, size_t end, double& sum) {
    EXPECT_EQ(begin, expected_begin);
    for (size_t i = begin; i < end; ++i) sum += x[i];
    expected_begin = end;
  });
  EXPECT_EQ(expected_begin, x.size());
  for (size_t a : at) {
    for (size_t b : at) {
      if (a > b) continue;
      EXPECT_EQ(sums.between(a, b), running[b] - running[a]) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace kivolt
