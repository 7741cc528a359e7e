// Signature: a Python function signature parsed from its text form, e.g.
// `load(path, *, sr=22050, mono=True, offset=0.0, duration=0.0)`. The text is
// the one shown by inspect.signature; the binder binds calls against it and
// builds the default of every parameter that was not passed from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivolt::py {

// A default value as written in the signature text.
struct DefaultValue {
  enum class Kind { kNone, kBool, kInt, kFloat, kStr, kEllipsis };
  Kind kind = Kind::kNone;
  std::string literal;  // the text as written (string defaults unquoted)
};

struct Parameter {
  std::string name;
  bool keyword_only = false;
  bool has_default = false;
  DefaultValue default_value;
};

struct Signature {
  std::string function_name;  // e.g. "load"
  std::vector<Parameter> parameters;
  size_t positional_count = 0;           // parameters before `*`
  size_t required_positional_count = 0;  // those without a default
};

// Parses a signature text; the texts are compiled in, so a malformed one is a
// programming error and yields an empty function_name.
Signature parse_signature(std::string_view text);

}  // namespace kivolt::py
