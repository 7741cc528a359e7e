/*
 * Converts Python call arguments into C++ values for wrappers. Args::bind matches a vectorcall
 * argument array against a parsed Signature, recording each parameter's object or null, and
 * Args::value then yields the bound object or a freshly built default, so bind must succeed before
 * value is read. Each convert overload turns one object into one C++ type, returning false with an
 * exception set. ArrayArg::read takes a numpy array of exact dtype and rank, borrowing its buffer
 * when it is contiguous and aligned and copying otherwise.
 */
#include "bindings/frame/args.h"

#include <cstring>
#include <limits>
#include <string>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/numpy.h"
#include "core/audio/stream_limits.h"

namespace kivolt::py {
namespace {

bool has_number_conversion(PyObject* obj) {
  const PyNumberMethods* nb = Py_TYPE(obj)->tp_as_number;
  // int, float and numpy number scalars pass; a str does not, so it gets the 'float' TypeError.
  return nb != nullptr && (nb->nb_float != nullptr || nb->nb_index != nullptr);
}

template <typename T>
bool convert_unsigned(PyObject* obj, T& out) {
  if (!PyIndex_Check(obj)) return wrong_type(obj, "int");
  // __index__ is applied first, so a bool or an int-like numpy scalar converts while a float is
  // already rejected by PyIndex_Check.
  PyRef index(PyNumber_Index(obj));
  if (!index) return false;
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // -1 doubles as the error marker, so PyErr_Occurred separates a real failure (a negative value
  // or one wider than 64 bits raises OverflowError there) from the value itself.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    return false;
  }
  // Narrower targets are checked here: for uint8_t, 256 passes the 64-bit read but exceeds 255 and
  // raises the integer OverflowError.
  if (value > std::numeric_limits<T>::max()) {
    raise_integer_overflow();
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

template <typename T>
constexpr int kNumpyType = std::is_same_v<T, float> ? NPY_FLOAT : NPY_CFLOAT;
template <typename T>
constexpr const char* kDtypeName =
    std::is_same_v<T, float> ? "float32" : "complex64";

// TypeError naming what differs between `array` and the array a parameter
// takes: "expected a float32 array, got float64", "expected a 1-D array, got
// a 2-D array", or "expected a 1-D float32 array, got a 2-D float64 array".
// A byte-swapped float32 array is named by its dtype string (">f4").
bool wrong_array(PyArrayObject* array, int ndim, const char* dtype,
                 bool dtype_matches) {
  // Each mismatching part is named on both sides and matching parts on neither: a 2-D float64
  // given to a 1-D float32 parameter runs both blocks, giving "expected a 1-D float32 array, got a
  // 2-D float64 array".
  const bool ndim_matches = PyArray_NDIM(array) == ndim;
  std::string got_dtype;
  if (!dtype_matches) {
    PyRef text(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(array))));
    const char* utf8 = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    if (utf8 == nullptr) return false;
    got_dtype = utf8;
  }
  const auto dims = [](int n) { return std::to_string(n) + "-D "; };
  std::string expected = "expected a ";
  std::string got = ", got ";
  if (!ndim_matches) {
    expected += dims(ndim);
    got += "a " + dims(PyArray_NDIM(array));
  }
  if (!dtype_matches) {
    expected += std::string(dtype) + " ";
    got += got_dtype + (ndim_matches ? "" : " ");
  }
  expected += "array";
  if (!ndim_matches) got += "array";
  raise_type_error(expected + got);
  return false;
}

// Raises the "missing" TypeError for the required parameters of one group
// (positional or keyword-only) that were not bound; false if one was raised.
bool check_missing(const Signature& sig, const std::vector<PyObject*>& bound,
                   bool keyword_only) {
  std::vector<std::string> missing;
  for (size_t i = 0; i < sig.parameters.size(); ++i) {
    const Parameter& p = sig.parameters[i];
    // Bound entries are null exactly for parameters nobody passed; defaulted ones are never
    // reported.
    if (p.keyword_only == keyword_only && !p.has_default && !bound[i]) {
      missing.push_back(p.name);
    }
  }
  if (missing.empty()) return true;
  raise_missing_arguments(sig.function_name, missing, keyword_only);
  return false;
}

PyObject* new_default(const DefaultValue& d) {
  using Kind = DefaultValue::Kind;
  switch (d.kind) {
    case Kind::kNone:
      return Py_NewRef(Py_None);
    case Kind::kBool:
      return Py_NewRef(d.literal == "True" ? Py_True : Py_False);
    case Kind::kInt:
      return PyLong_FromString(d.literal.c_str(), nullptr, 10);
    case Kind::kFloat: {
      const double v = PyOS_string_to_double(d.literal.c_str(), nullptr,
                                             PyExc_ValueError);
      // -1.0 is the error marker of PyOS_string_to_double, so a literal of -1.0 is told apart by
      // PyErr_Occurred.
      if (v == -1.0 && PyErr_Occurred()) return nullptr;
      return PyFloat_FromDouble(v);
    }
    case Kind::kStr:
      return PyUnicode_FromStringAndSize(d.literal.data(), d.literal.size());
    case Kind::kEllipsis:
      return Py_NewRef(Py_Ellipsis);
  }
  return nullptr;
}

}  // namespace

template <typename Real>
static bool check_rate(const std::string& param, Real hz) {
  // Zero gets its own message; other rates are judged by sample_rate_problem, whose empty result
  // means acceptable.
  std::string problem = hz == 0 ? "sample rate must be greater than zero"
                                : sample_rate_problem(hz);
  if (problem.empty()) return true;
  // Raised as an invalid-parameter KivoltError, so the exception class comes from its
  // python_class(), as for a library failure.
  raise_error(KivoltError::invalid_parameter(param, std::move(problem)));
  return false;
}

bool check_signal_rate(const std::string& param, double hz) {
  return check_rate(param, hz);
}

bool check_signal_rate(const std::string& param, float hz) {
  return check_rate(param, hz);
}

bool check_sequence(PyObject* obj) {
  // A str is itself a sequence, so it is rejected explicitly to keep a single string from passing
  // as a sequence of characters.
  if (PyUnicode_Check(obj) || !PySequence_Check(obj)) {
    return wrong_type(obj, "Sequence");
  }
  return true;
}

bool convert(PyObject* obj, std::string& out) {
  if (!PyUnicode_Check(obj)) return wrong_type(obj, "str");
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(obj, &size);
  // Fails with the encoding error for a str holding lone surrogates; the explicit size keeps
  // embedded NUL characters.
  if (text == nullptr) return false;
  out.assign(text, static_cast<size_t>(size));
  return true;
}

bool convert(PyObject* obj, uint8_t& out) { return convert_unsigned(obj, out); }
bool convert(PyObject* obj, uint32_t& out) { return convert_unsigned(obj, out); }
bool convert(PyObject* obj, uint64_t& out) { return convert_unsigned(obj, out); }

bool convert(PyObject* obj, int32_t& out) {
  if (!PyIndex_Check(obj)) return wrong_type(obj, "int");
  PyRef index(PyNumber_Index(obj));
  if (!index) return false;
  int overflow = 0;
  // Values beyond long long set `overflow` instead of an exception, so both that flag and the
  // int32 range lead to the same OverflowError; 2**31 is one past the limit.
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    raise_integer_overflow();
    return false;
  }
  out = static_cast<int32_t>(value);
  return true;
}

bool convert(PyObject* obj, double& out) {
  if (PyFloat_CheckExact(obj)) {
    out = PyFloat_AS_DOUBLE(obj);
    return true;
  }
  if (!has_number_conversion(obj)) return wrong_type(obj, "float");
  const double value = PyFloat_AsDouble(obj);
  if (value == -1.0 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

bool convert(PyObject* obj, float& out) {
  double value = 0.0;
  if (!convert(obj, value)) return false;
  out = static_cast<float>(value);
  return true;
}

bool convert(PyObject* obj, bool& out) {
  // Only Python and numpy booleans are accepted; the ints 0 and 1 fail with a TypeError rather
  // than being read as truth values.
  if (!PyBool_Check(obj) && !PyArray_IsScalar(obj, Bool)) {
    return wrong_type(obj, "bool");
  }
  const int truth = PyObject_IsTrue(obj);
  if (truth < 0) return false;
  out = truth != 0;
  return true;
}

bool convert(PyObject* obj, PyObject*& out) {
  out = obj;
  return true;
}

bool convert(PyObject* obj, DictArg& out) {
  if (!PyDict_Check(obj)) return wrong_type(obj, "dict");
  out.dict = obj;
  return true;
}

bool convert(PyObject* obj, NamedWindow& out) {
  return convert(obj, out.name);
}

template <typename T>
bool ArrayArg<T>::read(PyObject* obj, int ndim) {
  if (!PyArray_Check(obj)) return wrong_type(obj, "ndarray");
  auto* array = reinterpret_cast<PyArrayObject*>(obj);
  // A big-endian float32 has the right type number but the wrong byte order, and is reported as a
  // dtype mismatch.
  const bool dtype_matches =
      PyArray_TYPE(array) == kNumpyType<T> && !PyArray_ISBYTESWAPPED(array);
  if (PyArray_NDIM(array) != ndim || !dtype_matches) {
    return wrong_array(array, ndim, kDtypeName<T>, dtype_matches);
  }
  const npy_intp* shape = PyArray_DIMS(array);
  rows_ = ndim == 2 ? static_cast<size_t>(shape[0]) : 1;
  cols_ = static_cast<size_t>(shape[ndim - 1]);
  const char* base = static_cast<const char*>(PyArray_DATA(array));
  // Here data_ points into the array's own buffer and stays valid only while that array lives.
  if (PyArray_IS_C_CONTIGUOUS(array) && PyArray_ISALIGNED(array)) {
    data_ = reinterpret_cast<const T*>(base);
    return true;
  }
  // Any strides, negative and unaligned ones included: copy element-wise.
  const npy_intp row_stride = ndim == 2 ? PyArray_STRIDES(array)[0] : 0;
  const npy_intp col_stride = PyArray_STRIDES(array)[ndim - 1];
  // A Fortran-ordered 3x4 float32 array has strides (4, 12), so element (r, c) is read from base +
  // 4r + 12c into copy_[4r + c]; memcpy avoids unaligned loads.
  copy_.resize(rows_ * cols_);
  for (size_t r = 0; r < rows_; ++r) {
    const char* row = base + static_cast<npy_intp>(r) * row_stride;
    for (size_t c = 0; c < cols_; ++c) {
      std::memcpy(&copy_[r * cols_ + c],
                  row + static_cast<npy_intp>(c) * col_stride, sizeof(T));
    }
  }
  data_ = copy_.data();
  return true;
}

template class ArrayArg<float>;
template class ArrayArg<std::complex<float>>;

bool convert(PyObject* obj, FloatArray1& out) { return out.read(obj, 1); }
bool convert(PyObject* obj, FloatArray2& out) { return out.read(obj, 2); }
bool convert(PyObject* obj, ComplexArray2& out) { return out.read(obj, 2); }

template <typename T>
static bool convert_real_sequence(PyObject* obj, std::vector<T>& out) {
  if (PyArray_Check(obj)) {
    auto* array = reinterpret_cast<PyArrayObject*>(obj);
    const int type = PyArray_TYPE(array);
    // Only 1-D float32 and float64 arrays take this path, converted in bulk to contiguous aligned
    // float64; everything else is read item by item by convert_items.
    if (PyArray_NDIM(array) == 1 && (type == NPY_FLOAT || type == NPY_DOUBLE)) {
      PyRef as_double(PyArray_FromAny(
          obj, PyArray_DescrFromType(NPY_DOUBLE), 1, 1,
          NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED, nullptr));
      if (!as_double) return false;
      auto* values = static_cast<const double*>(
          PyArray_DATA(reinterpret_cast<PyArrayObject*>(as_double.get())));
      const size_t n = static_cast<size_t>(PyArray_SIZE(array));
      out.assign(values, values + n);
      return true;
    }
  }
  return convert_items(obj, out);
}

bool convert(PyObject* obj, std::vector<double>& out) {
  return convert_real_sequence(obj, out);
}
bool convert(PyObject* obj, std::vector<float>& out) {
  return convert_real_sequence(obj, out);
}

bool Args::bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const size_t n = sig_.parameters.size();
  bound_.assign(n, nullptr);
  // More positional arguments than the parameters before `*` fail before any keyword is examined.
  if (static_cast<size_t>(nargs) > sig_.positional_count) {
    raise_too_many_positional(sig_.function_name, sig_.positional_count,
                              sig_.required_positional_count,
                              static_cast<size_t>(nargs));
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) bound_[i] = args[i];
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  // Keyword values follow the positional ones in `args`, so keyword k is at args[nargs + k]; for
  // f(a, sr=1), nargs is 1 and sr's object is args[1].
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, k);
    size_t index = n;
    // The search covers every parameter, positional ones included, so f(a, y=a) with y first
    // reports multiple values for 'y'.
    for (size_t i = 0; i < n; ++i) {
      if (PyUnicode_CompareWithASCIIString(
              name, sig_.parameters[i].name.c_str()) == 0) {
        index = i;
        break;
      }
    }
    if (index == n) {
      raise_unexpected_keyword(sig_.function_name, name);
      return false;
    }
    if (bound_[index] != nullptr) {
      raise_multiple_values(sig_.function_name, sig_.parameters[index].name);
      return false;
    }
    bound_[index] = args[nargs + k];
  }
  // Positional gaps are checked first, so a call missing both kinds reports only the positional
  // ones.
  return check_missing(sig_, bound_, false) && check_missing(sig_, bound_, true);
}

PyObject* Args::value(size_t index) {
  if (index >= bound_.size()) {
    raise_internal_fault("wrapper reads a parameter beyond its signature");
    return nullptr;
  }
  if (bound_[index] != nullptr) return bound_[index];
  const Parameter& p = sig_.parameters[index];
  if (!p.has_default) {
    raise_internal_fault("required parameter '" + p.name + "' was not bound");
    return nullptr;
  }
  // Defaults are built anew at each read and kept in defaults_, so the returned pointer lives as
  // long as this Args; a failed build stores a null entry and returns null with the exception set.
  defaults_.emplace_back(new_default(p.default_value));
  return defaults_.back().get();
}

}  // namespace kivolt::py
