// SparsePrefixSums: the running sum of a long sequence kept only at chosen
// indices, so that the sum over a window between two of them costs two
// lookups while neither the sequence nor a sum per element is stored.
//
// The sums are the very values a running sum over every element would hold
// at those indices: the elements are added one by one in order from 0.0.
//
// Thread safety: one instance per thread.
#pragma once

#include <cstddef>
#include <vector>

namespace kivolt {

class SparsePrefixSums {
 public:
  // Keeps the sums of the elements before each index of `at` (in any order,
  // repeats allowed).
  explicit SparsePrefixSums(std::vector<size_t> at);

  // Runs over the sequence once: add(begin, end, sum) adds elements
  // [begin, end) to `sum` in order, for consecutive stretches from 0 to the
  // largest kept index.
  template <class Add>
  void fill(Add&& add) {
    double sum = 0.0;
    size_t done = 0;
    for (size_t k = 0; k < at_.size(); ++k) {
      add(done, at_[k], sum);
      done = at_[k];
      sums_[k] = sum;
    }
  }

  // Sum of the elements [a, b); a and b must be kept indices, a <= b.
  double between(size_t a, size_t b) const;

 private:
  double sum_before(size_t i) const;

  std::vector<size_t> at_;  // ascending, distinct
  std::vector<double> sums_;
};

}  // namespace kivolt
