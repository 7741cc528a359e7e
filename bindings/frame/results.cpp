/*
 * Builds the library's NumPy results. new_empty asks new_uninitialised_array for count elements of
 * T and returns the owned array with a span over its data. The copying forms write that span
 * before releasing the reference to the caller.
 */
#include "bindings/frame/results.h"

#include <algorithm>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/large_arrays.h"
#include "bindings/frame/numpy.h"

namespace kivolt::py {
namespace {

// The byte count is count * sizeof(T). For 1000 complex64 values that is 8000 bytes, below
// kLargeArrayBytes, so NumPy's own memory serves. On failure the EmptyArray holds a null array.
template <typename T>
EmptyArray<T> new_empty(int ndim, npy_intp* dims, int type, size_t count) {
  PyRef array(new_uninitialised_array(ndim, dims, type, count * sizeof(T)));
  if (!array) return {};
  auto* data = static_cast<T*>(
      PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
  return {std::move(array), std::span<T>(data, count)};
}

template <typename T>
PyObject* new_owned_array(const T* data, size_t count, int ndim,
                          npy_intp* dims, int type) {
  EmptyArray<T> out = new_empty<T>(ndim, dims, type, count);
  if (!out.array) return nullptr;
  std::copy_n(data, count, out.data.begin());
  return out.array.release();
}

template <typename T>
PyObject* new_matrix(std::span<const T> values, size_t rows, size_t cols,
                     int type) {
  // Checked before anything is allocated: with rows 3 and cols 4 the span must hold exactly 12
  // values, or the internal fault is raised.
  if (rows * cols != values.size()) {
    return raise_internal_fault("matrix shape does not match its data");
  }
  npy_intp dims[2] = {static_cast<npy_intp>(rows),
                      static_cast<npy_intp>(cols)};
  return new_owned_array(values.data(), values.size(), 2, dims, type);
}

template <typename T>
PyObject* new_vector(std::span<const T> values, int type) {
  npy_intp dims[1] = {static_cast<npy_intp>(values.size())};
  return new_owned_array(values.data(), values.size(), 1, dims, type);
}

}  // namespace

PyObject* new_array(std::span<const float> values) {
  return new_vector(values, NPY_FLOAT);
}
PyObject* new_array(std::span<const std::complex<float>> values) {
  return new_vector(values, NPY_CFLOAT);
}
PyObject* new_array(std::span<const uint64_t> values) {
  return new_vector(values, NPY_UINT64);
}
PyObject* new_bool_array(std::span<const uint8_t> values) {
  // NPY_BOOL elements are one byte, so the values are copied byte for byte.
  static_assert(sizeof(uint8_t) == sizeof(npy_bool));
  return new_vector(values, NPY_BOOL);
}
PyObject* new_array(std::span<const float> values, size_t rows, size_t cols) {
  return new_matrix(values, rows, cols, NPY_FLOAT);
}
PyObject* new_array(std::span<const std::complex<float>> values, size_t rows,
                    size_t cols) {
  return new_matrix(values, rows, cols, NPY_CFLOAT);
}

template <>
EmptyArray<std::complex<float>> new_empty_array(size_t rows, size_t cols) {
  npy_intp dims[2] = {static_cast<npy_intp>(rows),
                      static_cast<npy_intp>(cols)};
  return new_empty<std::complex<float>>(2, dims, NPY_CFLOAT, rows * cols);
}

template <>
EmptyArray<float> new_empty_array(size_t rows, size_t cols) {
  npy_intp dims[2] = {static_cast<npy_intp>(rows),
                      static_cast<npy_intp>(cols)};
  return new_empty<float>(2, dims, NPY_FLOAT, rows * cols);
}

EmptyArray<float> new_empty_array(size_t n) {
  npy_intp dims[1] = {static_cast<npy_intp>(n)};
  return new_empty<float>(1, dims, NPY_FLOAT, n);
}

bool set_new_item(PyObject* dict, const char* key, PyObject* value) {
  // The reference is taken over first, so it is released whether or not the insertion succeeds;
  // the dict holds its own. A null value gives false with the exception left from making it.
  const PyRef owned(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}

}  // namespace kivolt::py
