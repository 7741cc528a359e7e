#include "bindings/frame/signature.h"

namespace kivolt::py {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

DefaultValue parse_default(std::string_view text) {
  using Kind = DefaultValue::Kind;
  if (text == "None") return {Kind::kNone, std::string(text)};
  if (text == "True" || text == "False") return {Kind::kBool, std::string(text)};
  if (text == "...") return {Kind::kEllipsis, std::string(text)};
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return {Kind::kStr, std::string(text.substr(1, text.size() - 2))};
  }
  const bool is_float = text.find_first_of(".eE") != std::string_view::npos;
  return {is_float ? Kind::kFloat : Kind::kInt, std::string(text)};
}

// Splits the parameter list at top-level commas (string defaults hold none).
std::vector<std::string_view> split_parameters(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  bool in_string = false;
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i < list.size() && list[i] == '"') in_string = !in_string;
    if (i == list.size() || (list[i] == ',' && !in_string)) {
      std::string_view item = trim(list.substr(start, i - start));
      if (!item.empty()) items.push_back(item);
      start = i + 1;
    }
  }
  return items;
}

}  // namespace

Signature parse_signature(std::string_view text) {
  Signature sig;
  const size_t open = text.find('(');
  const size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos ||
      close < open) {
    return sig;
  }
  bool keyword_only = false;
  for (std::string_view item :
       split_parameters(text.substr(open + 1, close - open - 1))) {
    if (item == "*") {
      keyword_only = true;
      continue;
    }
    Parameter p;
    p.keyword_only = keyword_only;
    const size_t eq = item.find('=');
    p.name = std::string(trim(item.substr(0, eq)));
    if (eq != std::string_view::npos) {
      p.has_default = true;
      p.default_value = parse_default(trim(item.substr(eq + 1)));
    }
    if (!keyword_only) {
      ++sig.positional_count;
      if (!p.has_default) ++sig.required_positional_count;
    }
    sig.parameters.push_back(std::move(p));
  }
  sig.function_name = std::string(trim(text.substr(0, open)));
  return sig;
}

}  // namespace kivolt::py
