/*
 * Keeps running sums at a sorted, deduplicated list of indices: the constructor zeroes them,
 * fill() writes them, and between() subtracts two.
 */
#include "util/sparse_prefix_sums.h"

#include <algorithm>
#include <utility>

namespace kivolt {

SparsePrefixSums::SparsePrefixSums(std::vector<size_t> at) : at_(std::move(at)) {
  std::sort(at_.begin(), at_.end());
  at_.erase(std::unique(at_.begin(), at_.end()), at_.end());
  sums_.assign(at_.size(), 0.0);
}

double SparsePrefixSums::sum_before(size_t i) const {
  const auto found = std::lower_bound(at_.begin(), at_.end(), i);
  // For a kept index i, lower_bound lands on i itself, so this slot holds the sum before i.
  return sums_[static_cast<size_t>(found - at_.begin())];
}

double SparsePrefixSums::between(size_t a, size_t b) const {
  return sum_before(b) - sum_before(a);
}

}  // namespace kivolt
