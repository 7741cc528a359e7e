// Args: the call frame every wrapper goes through. It binds a fast call's
// positional and keyword arguments to the function's Signature (with the
// interpreter's own TypeError messages) and converts them, in signature order,
// into C++ values by the kind their C++ type names:
//
//   std::string            text (str only)
//   uint8_t/uint32_t/uint64_t  unsigned integer (int or __index__)
//   int32_t                signed 32-bit integer (int or __index__)
//   double, float          real (float conversion; float is narrowed)
//   bool                   boolean (bool or a NumPy bool scalar, not int)
//   std::vector<T>         sequence of T (any sequence but str)
//   std::optional<T>       None or T
//   FloatArray1/FloatArray2/ComplexArray2  NumPy arrays, never converted
//   PyObject*              any object (borrowed for the call)
//   DictArg                a dict or a dict subclass (borrowed)
//   NamedWindow            a window given by name (str only)
//
// The sample rate `sr` of a function that takes a signal `y` is also held to
// the rates of audio streams (check_signal_rate).
//
// A TypeError raised while converting a parameter is re-raised prefixed with
// "argument '{name}': "; other exceptions pass unchanged.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/error/raise.h"
#include "bindings/frame/py_ref.h"
#include "bindings/frame/signature.h"
#include "dsp/windows.h"
#include "util/matrix.h"

namespace kivolt::py {

// A read-only float32 or complex64 array argument. The data is the caller's
// own memory when it is C-contiguous and aligned, otherwise a contiguous copy
// owned by this object; either way it is never written.
template <typename T>
class ArrayArg {
 public:
  const T* data() const { return data_; }
  size_t size() const { return rows_ * cols_; }
  size_t rows() const { return rows_; }  // 1 for a 1-D array
  size_t cols() const { return cols_; }  // the length of a 1-D array
  std::span<const T> span() const { return {data_, size()}; }
  MatrixView<T> view() const { return {data_, rows_, cols_}; }

  // Reads `obj` as an array of `ndim` dimensions and element type T; false
  // with a TypeError set otherwise.
  bool read(PyObject* obj, int ndim);

 private:
  const T* data_ = nullptr;
  size_t rows_ = 0;
  size_t cols_ = 0;
  std::vector<T> copy_;
};

// An array argument is handed to a library function as the span or matrix
// view the function takes (an optional one as an optional span or view).
struct FloatArray1 : ArrayArg<float> {
  operator std::span<const float>() const { return span(); }
};
struct FloatArray2 : ArrayArg<float> {
  operator MatrixView<float>() const { return view(); }
};
struct ComplexArray2 : ArrayArg<std::complex<float>> {
  operator MatrixView<std::complex<float>>() const { return view(); }
};

bool convert(PyObject* obj, std::string& out);
bool convert(PyObject* obj, uint8_t& out);
bool convert(PyObject* obj, uint32_t& out);
bool convert(PyObject* obj, uint64_t& out);
bool convert(PyObject* obj, int32_t& out);
bool convert(PyObject* obj, double& out);
bool convert(PyObject* obj, float& out);
bool convert(PyObject* obj, bool& out);
bool convert(PyObject* obj, FloatArray1& out);
bool convert(PyObject* obj, FloatArray2& out);
bool convert(PyObject* obj, ComplexArray2& out);
bool convert(PyObject* obj, PyObject*& out);

// A dict argument (subclasses accepted), borrowed for the call.
struct DictArg {
  PyObject* dict = nullptr;
};
bool convert(PyObject* obj, DictArg& out);

bool convert(PyObject* obj, NamedWindow& out);

// Real sequences read 1-D float32/float64 arrays directly; the values are
// those the item-by-item conversion gives.
bool convert(PyObject* obj, std::vector<double>& out);
bool convert(PyObject* obj, std::vector<float>& out);

template <typename T>
bool convert(PyObject* obj, std::vector<T>& out);

template <typename T>
bool convert(PyObject* obj, std::optional<T>& out) {
  if (obj == Py_None) {
    out.reset();
    return true;
  }
  T value{};
  if (!convert(obj, value)) return false;
  out = std::move(value);
  return true;
}

// The check of a signal's sample rate (Parameter::is_signal_rate): false with
// the ValueError of InvalidParameter `param` unless `hz` lies within the
// rates the decoders accept (0 reads "sample rate must be greater than
// zero").
bool check_signal_rate(const std::string& param, double hz);
bool check_signal_rate(const std::string& param, float hz);

// Checks that `obj` is a sequence other than str; false with TypeError set.
bool check_sequence(PyObject* obj);

// Converts every item of a sequence (not a str) by the item kind.
template <typename T>
bool convert_items(PyObject* obj, std::vector<T>& out) {
  if (!check_sequence(obj)) return false;
  const Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) return false;
  out.clear();
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyRef item(PySequence_GetItem(obj, i));
    if (!item) return false;
    T value{};
    if (!convert(item.get(), value)) return false;
    out.push_back(std::move(value));
  }
  return true;
}

template <typename T>
bool convert(PyObject* obj, std::vector<T>& out) {
  return convert_items(obj, out);
}

class Args {
 public:
  explicit Args(const Signature& signature) : sig_(signature) {}
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  // Binds a METH_FASTCALL | METH_KEYWORDS call; false with TypeError set.
  bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

  // Converts parameters 0, 1, ... into `out...` in order, stopping at the
  // first failure (false, exception set).
  template <typename... T>
  bool get(T&... out) {
    size_t index = 0;
    if (!(convert_at(index++, out) && ...)) return false;
    converted_ = std::max(converted_, sizeof...(T));
    return true;
  }

  // How many parameters, from the first on, get() has converted.
  size_t converted() const { return converted_; }

  // Whether the caller passed parameter `index` (by position or keyword).
  bool passed(size_t index) const { return bound_.at(index) != nullptr; }

 private:
  template <typename T>
  bool convert_at(size_t index, T& out) {
    PyObject* obj = value(index);
    if (obj == nullptr) return false;
    const Parameter& p = sig_.parameters[index];
    if (convert(obj, out)) {
      if constexpr (std::is_arithmetic_v<T>) {
        if (p.is_signal_rate) {
          using Rate = std::conditional_t<std::is_same_v<T, float>, float,
                                          double>;
          return check_signal_rate(p.name, static_cast<Rate>(out));
        }
      }
      return true;
    }
    prefix_argument_name(p.name);
    return false;
  }

  // The bound argument, or the parameter's default (kept alive by this frame).
  PyObject* value(size_t index);

  const Signature& sig_;
  std::vector<PyObject*> bound_;  // borrowed from the caller; null: not passed
  std::vector<PyRef> defaults_;
  size_t converted_ = 0;
};

}  // namespace kivolt::py
