// The reference documentation of every exported function, of `_kivolt` and
// of `kivolt._estimates`: the text that follows a docstring's signature
// header. The build generates the entries from docs/api/*.txt
// (scripts/docstrings.py); a table row finds its text by the name its
// signature starts with.
#pragma once

#include <string_view>

#include "bindings/frame/signature.h"

namespace kivolt::py {

struct FunctionDoc {
  std::string_view name;
  std::string_view text;
};

inline constexpr FunctionDoc kFunctionDocs[] = {
#include "function_docs.inc"
};

// The documentation of the function that `signature` ("name(...)") names, or
// an empty text when it has none.
constexpr std::string_view documentation_of(std::string_view signature) {
  const std::string_view name = signature.substr(0, signature.find('('));
  for (const FunctionDoc& doc : kFunctionDocs) {
    if (doc.name == name) return doc.text;
  }
  return {};
}

// Whether the function's documentation says what it returns and, when it
// takes any, what its parameters are: the least a reference entry holds.
constexpr bool is_documented(std::string_view signature) {
  const std::string_view text = documentation_of(signature);
  const bool has_returns = text.find("\nReturns\n-------\n") != text.npos;
  const bool has_parameters =
      text.find("\nParameters\n----------\n") != text.npos;
  return has_returns && (has_parameters || count_parameters(signature) == 0);
}

}  // namespace kivolt::py
