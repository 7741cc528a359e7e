// Conversions of library results into new Python objects: scalars, text,
// lists, and NumPy arrays that own their memory (a fresh copy, never a view
// of a buffer that anything else holds), or fresh arrays for the library to
// fill in place. Each returns a new reference, or null with the
// interpreter's exception set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <complex>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/py_ref.h"
#include "util/matrix.h"

namespace kivolt::py {

inline PyObject* to_python(double v) { return PyFloat_FromDouble(v); }
inline PyObject* to_python(float v) { return PyFloat_FromDouble(v); }
inline PyObject* to_python(uint64_t v) {
  return PyLong_FromUnsignedLongLong(v);
}
inline PyObject* to_python(uint32_t v) {
  return PyLong_FromUnsignedLongLong(v);
}
inline PyObject* to_python(int64_t v) { return PyLong_FromLongLong(v); }
inline PyObject* to_python(int32_t v) { return PyLong_FromLongLong(v); }
inline PyObject* to_python(bool v) { return PyBool_FromLong(v); }
inline PyObject* to_python(std::string_view v) {
  return PyUnicode_DecodeUTF8(v.data(), static_cast<Py_ssize_t>(v.size()),
                              "replace");
}

// A new list with one element per value, each made by `convert`.
template <typename T, typename Convert>
PyObject* to_list(const std::vector<T>& values, Convert convert) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < values.size(); ++i) {
    PyObject* item = convert(values[i]);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// A new list with one to_python element per value.
template <typename T>
PyObject* to_list(const std::vector<T>& values) {
  return to_list(values, [](const T& v) { return to_python(v); });
}

// New C-order arrays: 1-D of values.size(), or 2-D rows x cols (row-major).
PyObject* new_array(std::span<const float> values);
PyObject* new_array(std::span<const std::complex<float>> values);
PyObject* new_array(std::span<const uint64_t> values);
// Values are 0 or 1.
PyObject* new_bool_array(std::span<const uint8_t> values);
PyObject* new_array(std::span<const float> values, size_t rows, size_t cols);
PyObject* new_array(std::span<const std::complex<float>> values, size_t rows,
                    size_t cols);
template <typename T>
PyObject* new_array(const Matrix<T>& m) {
  return new_array(std::span<const T>(m.data), m.rows, m.cols);
}

// Stores the new reference `value` (null when making it failed) under `key`
// of `dict`; false with an exception set.
bool set_new_item(PyObject* dict, const char* key, PyObject* value);

// Result conversions as values, for convert_result, to_list and bind.
inline constexpr auto as_python = [](const auto& value) {
  return to_python(value);
};
inline constexpr auto as_array = [](const auto& values) {
  return new_array(values);
};
inline constexpr auto as_bool_array = [](const std::vector<uint8_t>& values) {
  return new_bool_array(values);
};
inline constexpr auto as_list = [](const auto& values) {
  return to_list(values);
};
// A list of 1-D arrays.
inline constexpr auto as_array_list = [](const auto& arrays) {
  return to_list(arrays, as_array);
};

// A new array and its elements, which the caller writes before handing the
// array out; `array` is null (with the exception set) on failure.
template <typename T>
struct EmptyArray {
  PyRef array;
  std::span<T> data;
};

// A new C-order array of rows x cols uninitialised elements (complex64 or
// float32), so that a large result costs neither a zero fill nor a copy.
template <typename T>
EmptyArray<T> new_empty_array(size_t rows, size_t cols);
template <>
EmptyArray<std::complex<float>> new_empty_array(size_t rows, size_t cols);
template <>
EmptyArray<float> new_empty_array(size_t rows, size_t cols);

// A new float32 array of n uninitialised elements, likewise.
EmptyArray<float> new_empty_array(size_t n);

// The array `out` once fill(out.data) (a library step that writes the
// caller's memory and returns a Status) has written it; null with the
// exception set when the array could not be made or fill failed.
template <typename T, typename Fill>
PyObject* filled_array(EmptyArray<T> out, Fill&& fill) {
  if (!out.array) return nullptr;
  Status filled = fill(out.data);
  if (!filled.ok()) return raise_failure(std::move(filled).failure());
  return out.array.release();
}

}  // namespace kivolt::py
