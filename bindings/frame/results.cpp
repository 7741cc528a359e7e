#include "bindings/frame/results.h"

#include <cstring>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/numpy.h"

namespace kivolt::py {
namespace {

template <typename T>
PyObject* new_owned_array(const T* data, size_t count, int ndim,
                          const npy_intp* dims, int type) {
  PyObject* array = PyArray_SimpleNew(ndim, const_cast<npy_intp*>(dims), type);
  if (array == nullptr) return nullptr;
  if (count > 0) {
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array)), data,
                count * sizeof(T));
  }
  return array;
}

template <typename T>
PyObject* new_matrix(std::span<const T> values, size_t rows, size_t cols,
                     int type) {
  if (rows * cols != values.size()) {
    return raise_internal_fault("matrix shape does not match its data");
  }
  const npy_intp dims[2] = {static_cast<npy_intp>(rows),
                            static_cast<npy_intp>(cols)};
  return new_owned_array(values.data(), values.size(), 2, dims, type);
}

template <typename T>
PyObject* new_vector(std::span<const T> values, int type) {
  const npy_intp dims[1] = {static_cast<npy_intp>(values.size())};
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

}  // namespace kivolt::py
