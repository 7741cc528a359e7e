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
  // `sr` of a function that takes a signal `y`: the signal's sample rate,
  // which the call frame holds to the rates audio streams have.
  bool is_signal_rate = false;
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

namespace signature_text {

constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text between the parentheses, or nothing when there are none.
constexpr bool parameter_list(std::string_view text, std::string_view& list) {
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos ||
      close < open) {
    return false;
  }
  list = text.substr(open + 1, close - open - 1);
  return true;
}

// Calls `visit` with every item of a parameter list, split at top-level
// commas (string defaults hold none) and trimmed; the `*` marker included.
template <typename Visit>
constexpr void for_each_item(std::string_view list, Visit&& visit) {
  size_t start = 0;
  bool in_string = false;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] == '"') in_string = !in_string;
    if (i == list.size() || (list[i] == ',' && !in_string)) {
      const std::string_view item = trim(list.substr(start, i - start));
      if (!item.empty()) visit(item);
      start = i + 1;
    }
  }
}

}  // namespace signature_text

// The number of parameters a signature text names, usable at compile time
// (the function table checks its rows with it); 0 for a malformed text.
constexpr size_t count_parameters(std::string_view text) {
  std::string_view list;
  if (!signature_text::parameter_list(text, list)) return 0;
  size_t count = 0;
  signature_text::for_each_item(list, [&](std::string_view item) {
    if (item != "*") ++count;
  });
  return count;
}

}  // namespace kivolt::py
