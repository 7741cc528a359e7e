// The Python exceptions the bindings raise themselves: the TypeErrors of
// binding and converting arguments (and the OverflowError of an integer too
// wide for its parameter), the ValueErrors of a wrapper's own checks
// and of a cached analysis dict that cannot be read. (A library error becomes
// its exception through kivolt_error.h.)
// Each sets the exception and returns null, so a wrapper can
// `return raise_...(...)`; wrong_type returns false, as converters do. Call
// with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>
#include <vector>

namespace kivolt::py {

// ValueError with `message` (UTF-8).
PyObject* raise_value_error(std::string_view message);

// TypeError with `message` (UTF-8).
PyObject* raise_type_error(std::string_view message);

// OverflowError "out of range integral type conversion attempted", for an
// integer that does not fit the parameter's width.
PyObject* raise_integer_overflow();

// ValueError "cached analysis field '{field}' is invalid: expected {expected}"
// for a field of a cached analysis dict that exists but cannot be read.
// Discards any exception already set, so the conversion's own error does not
// become the cause.
PyObject* raise_invalid_cached_field(std::string_view field,
                                     std::string_view expected);

// TypeError "'{type}' object is not an instance of '{expected}'" (for None:
// "'None' is not an instance of '{expected}'"), {type} being the qualified
// name of the object's type.
bool wrong_type(PyObject* obj, const char* expected);

// Replaces a pending TypeError by one reading "argument '{name}': " followed
// by its message, with the same cause; any other pending exception stays.
void prefix_argument_name(std::string_view name);

// The binding errors of a call to `function` (its name without "()").
// More positional arguments than the `positional` parameters before `*`, of
// which `required` have no default.
PyObject* raise_too_many_positional(std::string_view function,
                                    size_t positional, size_t required,
                                    size_t given);
// A keyword that names no parameter; `name` is the caller's str.
PyObject* raise_unexpected_keyword(std::string_view function, PyObject* name);
PyObject* raise_multiple_values(std::string_view function,
                                std::string_view name);
// Required parameters not passed, all positional or all keyword-only.
PyObject* raise_missing_arguments(std::string_view function,
                                  const std::vector<std::string>& names,
                                  bool keyword_only);

}  // namespace kivolt::py
