// Matrix and MatrixView: dense two-dimensional arrays stored row-major, the
// form of every spectrogram-like value in the library (rows are bins or bands,
// column t is frame t).
//
// Thread safety: plain values; concurrent reads are safe, writes need the
// caller's own synchronisation. A MatrixView borrows its data and must not
// outlive it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "util/large_buffer.h"

namespace kivolt {

// A read-only, non-owning view of rows × cols elements, row-major.
template <class T>
struct MatrixView {
  const T* data = nullptr;
  size_t rows = 0;
  size_t cols = 0;

  const T& at(size_t row, size_t col) const { return data[row * cols + col]; }
  // The `cols` elements of one row.
  std::span<const T> row(size_t r) const { return {data + r * cols, cols}; }
  size_t size() const { return rows * cols; }
};

// An owned rows × cols matrix, row-major; data.size() == rows * cols.
template <class T>
struct Matrix {
  size_t rows = 0;
  size_t cols = 0;
  std::vector<T> data;

  // A rows × cols matrix of value-initialised (zero) elements.
  static Matrix zeros(size_t rows, size_t cols) {
    return {rows, cols, large_vector<T>(rows * cols)};
  }

  T& at(size_t row, size_t col) { return data[row * cols + col]; }
  const T& at(size_t row, size_t col) const { return data[row * cols + col]; }
  std::span<T> row(size_t r) { return {data.data() + r * cols, cols}; }

  MatrixView<T> view() const { return {data.data(), rows, cols}; }
  operator MatrixView<T>() const { return view(); }
};

}  // namespace kivolt
