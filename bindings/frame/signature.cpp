/*
 * Turns a signature text into a Signature. parameter_list takes the text between the parentheses
 * and for_each_item yields each item. Every item other than `*` becomes a Parameter, and the first
 * `*` marks all later ones keyword-only. Defaults are sorted by the shape of their literal, and
 * `sr` is marked as a signal rate only when a `y` parameter is present too.
 */
#include "bindings/frame/signature.h"

#include <algorithm>

namespace kivolt::py {
namespace {

DefaultValue parse_default(std::string_view text) {
  using Kind = DefaultValue::Kind;
  if (text == "None") return {Kind::kNone, std::string(text)};
  if (text == "True" || text == "False") return {Kind::kBool, std::string(text)};
  if (text == "...") return {Kind::kEllipsis, std::string(text)};
  // Only a fully quoted default counts as a string; the quotes are dropped, so `"hann"` is stored
  // as hann.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return {Kind::kStr, std::string(text.substr(1, text.size() - 2))};
  }
  // Any other literal with a dot or an exponent letter is a float, e.g. 1e-10 or 0.0, while 512
  // stays kInt.
  const bool is_float = text.find_first_of(".eE") != std::string_view::npos;
  return {is_float ? Kind::kFloat : Kind::kInt, std::string(text)};
}

}  // namespace

Signature parse_signature(std::string_view text) {
  using signature_text::trim;
  Signature sig;
  std::string_view list;
  if (!signature_text::parameter_list(text, list)) return sig;
  bool keyword_only = false;
  signature_text::for_each_item(list, [&](std::string_view item) {
    if (item == "*") {
      keyword_only = true;
      return;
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
  });
  sig.function_name = std::string(trim(text.substr(0, text.find('('))));
  const auto named = [&](std::string_view name) {
    return std::find_if(sig.parameters.begin(), sig.parameters.end(),
                        [&](const Parameter& p) { return p.name == name; });
  };
  // Both names must be present: load(path, *, sr=22050) has no `y`, so its `sr` stays unmarked.
  if (const auto rate = named("sr");
      rate != sig.parameters.end() && named("y") != sig.parameters.end()) {
    rate->is_signal_rate = true;
  }
  return sig;
}

}  // namespace kivolt::py
