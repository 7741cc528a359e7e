#include "bindings/fingerprint/fingerprint.h"

#include <optional>

#include "bindings/error/raise.h"
#include "bindings/frame/results.h"
#include "fingerprint/base64.h"
#include "fingerprint/match.h"

namespace kivolt::py::wrappers {
namespace {

constexpr char kNotAFingerprint[] =
    "fingerprint_match expects base64 fingerprint strings or analysis dicts "
    "containing a 'fingerprint' field (request it with "
    "features=['fingerprint'])";

// The fingerprint text an argument carries: the argument itself when it is a
// str, else its item "fingerprint", which must be a str. Any ordinary failure
// of the item access becomes the ValueError above; exceptions outside
// Exception (KeyboardInterrupt, the internal fault) pass unchanged.
PyRef extract_fp_string(PyObject* obj) {
  if (PyUnicode_Check(obj)) return PyRef::borrow(obj);
  PyRef item(PyMapping_GetItemString(obj, "fingerprint"));
  if (item && PyUnicode_Check(item.get())) return item;
  if (!item && !PyErr_ExceptionMatches(PyExc_Exception)) return PyRef();
  raise_value_error(kNotAFingerprint);
  return PyRef();
}

// The fingerprint a str holds; nothing when it does not decode, which
// includes a str that has no UTF-8 form (lone surrogates).
std::optional<Fingerprint> decode(PyObject* text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return fingerprint::decode_base64(
      std::string_view(utf8, static_cast<size_t>(size)));
}

}  // namespace

PyObject* fingerprint_match(PyObject* a, PyObject* b) {
  const PyRef text_a = extract_fp_string(a);
  if (!text_a) return nullptr;
  const PyRef text_b = extract_fp_string(b);
  if (!text_b) return nullptr;
  const std::optional<Fingerprint> fp_a = decode(text_a.get());
  if (!fp_a) {
    return raise_value_error("invalid base64 fingerprint (first argument)");
  }
  const std::optional<Fingerprint> fp_b = decode(text_b.get());
  if (!fp_b) {
    return raise_value_error("invalid base64 fingerprint (second argument)");
  }
  return to_python(fingerprint::match_score(*fp_a, *fp_b));
}

}  // namespace kivolt::py::wrappers
