// Vectors for large results that are written once, such as a signal or a
// spectrogram the caller keeps.
//
// A fresh buffer's pages are faulted in one by one as they are first
// written; asking the kernel for huge pages (where it gives them on
// request) makes that a few hundred faults for a buffer of a few hundred
// megabytes instead of many thousands. The values are the same either way.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <vector>

namespace kivolt {

// Asks for huge pages behind the whole huge pages within [data, data +
// bytes); a hint, without effect where the system has none to give.
void advise_huge_pages(void* data, size_t bytes);

// Writes a zero into one byte of every page of [data, data + bytes), so
// that the pages of a fresh buffer are faulted in by the calling thread,
// one after the other, before the pool's threads fill it: faulted in by
// those together, each thread would clear a huge page of its own for the
// one that is kept. Only for a buffer whose every byte is written
// afterwards. (A read would fault in the shared zero page, and the first
// write fault again.)
void fault_in(void* data, size_t bytes);

// n value-initialised (zero) elements, on huge pages where they are given.
template <class T>
std::vector<T> large_vector(size_t n) {
  std::vector<T> values;
  values.reserve(n);
  advise_huge_pages(values.data(), n * sizeof(T));
  values.resize(n);
  return values;
}

}  // namespace kivolt
