#include "bindings/frame/results.h"

#include <algorithm>
#include <memory>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/numpy.h"

namespace kivolt::py {
namespace {

// Buffers from this size on are handed to NumPy rather than copied; below
// it a copy costs no more than the capsule.
constexpr size_t kHandedOverBytes = size_t{1} << 20;

constexpr const char* kBufferCapsuleName = "kivolt.buffer";

template <typename T>
EmptyArray<T> new_empty(int ndim, npy_intp* dims, int type, size_t count) {
  PyRef array(PyArray_SimpleNew(ndim, dims, type));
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
void free_buffer(PyObject* capsule) {
  delete static_cast<std::vector<T>*>(
      PyCapsule_GetPointer(capsule, kBufferCapsuleName));
}

// An array over the memory of `values`, which a capsule, the array's base,
// keeps until the array goes; a copy for a small buffer.
template <typename T>
PyObject* new_array_of(std::vector<T>&& values, int ndim, npy_intp* dims,
                       int type) {
  if (values.size() * sizeof(T) < kHandedOverBytes) {
    return new_owned_array(values.data(), values.size(), ndim, dims, type);
  }
  auto buffer = std::make_unique<std::vector<T>>(std::move(values));
  T* data = buffer->data();
  PyRef capsule(
      PyCapsule_New(buffer.get(), kBufferCapsuleName, &free_buffer<T>));
  if (!capsule) return nullptr;
  buffer.release();
  PyRef array(PyArray_SimpleNewFromData(ndim, dims, type, data));
  if (!array) return nullptr;
  // Takes the capsule's reference even when it fails.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.get()),
                            capsule.release()) != 0) {
    return nullptr;
  }
  return array.release();
}

// Copies a span (new_owned_array) or takes over a vector (new_array_of).
template <typename T>
PyObject* array_of(std::span<const T> values, int ndim, npy_intp* dims,
                   int type) {
  return new_owned_array(values.data(), values.size(), ndim, dims, type);
}
template <typename T>
PyObject* array_of(std::vector<T>&& values, int ndim, npy_intp* dims,
                   int type) {
  return new_array_of(std::move(values), ndim, dims, type);
}

template <typename Values>
PyObject* new_matrix(Values&& values, size_t rows, size_t cols, int type) {
  if (rows * cols != values.size()) {
    return raise_internal_fault("matrix shape does not match its data");
  }
  npy_intp dims[2] = {static_cast<npy_intp>(rows),
                      static_cast<npy_intp>(cols)};
  return array_of(std::forward<Values>(values), 2, dims, type);
}

template <typename Values>
PyObject* new_vector(Values&& values, int type) {
  npy_intp dims[1] = {static_cast<npy_intp>(values.size())};
  return array_of(std::forward<Values>(values), 1, dims, type);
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

PyObject* new_array(std::vector<float>&& values) {
  return new_vector(std::move(values), NPY_FLOAT);
}
PyObject* new_array(std::vector<std::complex<float>>&& values) {
  return new_vector(std::move(values), NPY_CFLOAT);
}
PyObject* new_array(Matrix<float>&& m) {
  return new_matrix(std::move(m.data), m.rows, m.cols, NPY_FLOAT);
}
PyObject* new_array(Matrix<std::complex<float>>&& m) {
  return new_matrix(std::move(m.data), m.rows, m.cols, NPY_CFLOAT);
}

EmptyArray<std::complex<float>> new_empty_array(size_t rows, size_t cols) {
  npy_intp dims[2] = {static_cast<npy_intp>(rows),
                      static_cast<npy_intp>(cols)};
  return new_empty<std::complex<float>>(2, dims, NPY_CFLOAT, rows * cols);
}

bool set_new_item(PyObject* dict, const char* key, PyObject* value) {
  const PyRef owned(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}

}  // namespace kivolt::py
