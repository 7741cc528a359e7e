/*
 * Builds the text of the bindings' own TypeError, ValueError and OverflowError messages and sets
 * them through one helper that decodes UTF-8 with replacement. The argument-binding messages
 * follow the wording CPython uses for Python functions. prefix_argument_name rewrites a pending
 * TypeError in place so a converter's message gains the parameter name. Type names come from the
 * object's __qualname__, falling back to the C type name.
 */
#include "bindings/error/raise.h"

#include <string>

#include "bindings/frame/py_ref.h"

namespace kivolt::py {
namespace {

PyObject* raise(PyObject* type, std::string_view message) {
  PyRef text(PyUnicode_DecodeUTF8(message.data(),
                                  static_cast<Py_ssize_t>(message.size()),
                                  "replace"));
  // If decoding fails, its own exception stays set, so the null return still reports an error.
  if (text) PyErr_SetObject(type, text.get());
  return nullptr;
}

std::string type_qualname(PyObject* obj) {
  PyRef name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)),
                                    "__qualname__"));
  const char* text = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
  if (text == nullptr) {
    // Clears the attribute or encoding error so the fallback name is returned with no exception
    // pending.
    PyErr_Clear();
    return Py_TYPE(obj)->tp_name;
  }
  return text;
}

// 'a' / 'a' and 'b' / 'a', 'b', and 'c'
std::string quoted_name_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // For three names, i=1 adds ", " and i=2 adds ", " then "and ", giving 'a', 'b', and 'c'; two
    // names get only " and ".
    if (i > 0) out += names.size() == 2 ? " and " : ", ";
    if (i > 0 && i + 1 == names.size() && names.size() > 2) out += "and ";
    out += "'" + names[i] + "'";
  }
  return out;
}

}  // namespace

PyObject* raise_value_error(std::string_view message) {
  return raise(PyExc_ValueError, message);
}

PyObject* raise_type_error(std::string_view message) {
  return raise(PyExc_TypeError, message);
}

PyObject* raise_integer_overflow() {
  return raise(PyExc_OverflowError,
               "out of range integral type conversion attempted");
}

PyObject* raise_invalid_cached_field(std::string_view field,
                                     std::string_view expected) {
  PyErr_Clear();
  return raise_value_error("cached analysis field '" + std::string(field) +
                           "' is invalid: expected " + std::string(expected));
}

bool wrong_type(PyObject* obj, const char* expected) {
  std::string message = "'";
  message += obj == Py_None ? "None' is" : type_qualname(obj) + "' object is";
  message += " not an instance of '";
  message += expected;
  message += "'";
  raise_type_error(message);
  return false;
}

void prefix_argument_name(std::string_view name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // Normalizing makes value an exception instance, which PyException_GetCause and the
  // replacement's message rely on.
  PyErr_NormalizeException(&type, &value, &traceback);
  // The PyRefs take over the fetched references, so every early return below releases them and
  // leaves only the error of the failed step set.
  PyRef type_ref(type), value_ref(value), traceback_ref(traceback);
  PyRef text(PyObject_Str(value));
  if (!text) return;
  PyRef cause(PyException_GetCause(value));
  PyRef message(PyUnicode_FromFormat(
      "argument '%s': %U", std::string(name).c_str(), text.get()));
  if (!message) return;
  PyRef replacement(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!replacement) return;
  // PyException_SetCause steals a reference, hence release(); the new exception does not carry the
  // old traceback.
  if (cause) PyException_SetCause(replacement.get(), cause.release());
  PyErr_SetObject(PyExc_TypeError, replacement.get());
}

PyObject* raise_too_many_positional(std::string_view function,
                                    size_t positional, size_t required,
                                    size_t given) {
  // With positional 3 and required 1 this reads "from 1 to 3", and given 4 yields "f() takes from
  // 1 to 3 positional arguments but 4 were given".
  const std::string takes =
      required == positional
          ? std::to_string(positional)
          : "from " + std::to_string(required) + " to " +
                std::to_string(positional);
  return raise_type_error(std::string(function) + "() takes " + takes +
                          " positional arguments but " +
                          std::to_string(given) +
                          (given == 1 ? " was" : " were") + " given");
}

PyObject* raise_unexpected_keyword(std::string_view function, PyObject* name) {
  // %U requires `name` to be a str object, as kwnames entries are.
  PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
               std::string(function).c_str(), name);
  return nullptr;
}

PyObject* raise_multiple_values(std::string_view function,
                                std::string_view name) {
  return raise_type_error(std::string(function) +
                          "() got multiple values for argument '" +
                          std::string(name) + "'");
}

PyObject* raise_missing_arguments(std::string_view function,
                                  const std::vector<std::string>& names,
                                  bool keyword_only) {
  return raise_type_error(
      std::string(function) + "() missing " + std::to_string(names.size()) +
      " required " + (keyword_only ? "keyword" : "positional") +
      (names.size() == 1 ? " argument: " : " arguments: ") +
      quoted_name_list(names));
}

}  // namespace kivolt::py
