// A small strict JSON reader for model files: json::Value, the parsed
// document, and json::Parser, a recursive-descent reader over UTF-8 bytes.
//
// The reader accepts only standard JSON (no comments, no trailing commas, no
// NaN literals) and reports the first fault with a fixed message; positions in
// messages are byte offsets from the start of the text. Containers may nest at
// most Parser::kMaxDepth deep, so a hostile file cannot exhaust the stack.
//
// Thread safety: a Value is a plain value (concurrent reads are safe); each
// parse uses its own Parser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kivolt::json {

// One JSON value: null, boolean, number (double), string, array, or object.
class Value {
 public:
  using Array = std::vector<Value>;
  // Key/value pairs in document order; duplicate keys are all kept.
  using Object = std::vector<std::pair<std::string, Value>>;

  Value() = default;  // null
  explicit Value(bool b) : v_(b) {}
  explicit Value(double n) : v_(n) {}
  explicit Value(std::string s) : v_(std::move(s)) {}
  explicit Value(Array a) : v_(std::move(a)) {}
  explicit Value(Object o) : v_(std::move(o)) {}

  bool is_null() const { return v_.index() == 0; }
  // Each accessor returns null when the value has another type.
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const double* number() const { return std::get_if<double>(&v_); }
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }

  // The value of the first pair whose key equals `key` (byte for byte); null
  // when there is none or this is not an object.
  const Value* Lookup(std::string_view key) const;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
};

class Parser {
 public:
  // Deepest nesting of arrays and objects accepted; a top-level container is
  // depth 1. Model files need 5.
  static constexpr size_t kMaxDepth = 256;

  // Parses `text` as one JSON value with optional white space around it.
  // On failure returns nothing and sets `error` to the reader's message,
  // e.g. "expected ':' at byte 12".
  static std::optional<Value> parse(std::string_view text, std::string& error);

 private:
  explicit Parser(std::string_view text) : text_(text) {}

  bool parse_value(Value& out);
  bool parse_literal(Value& out);
  bool parse_number(Value& out);
  bool parse_string(std::string& out);
  bool parse_escape(std::string& out);
  bool parse_utf8_sequence(std::string& out);
  bool parse_array(Value& out);
  bool parse_object(Value& out);
  // Enters one more level of nesting at the opening bracket, or fails.
  bool enter_container();

  void skip_white_space();
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  // Records `message` and returns false.
  bool fail(std::string message);
  // Records "`message` at byte `offset`" and returns false.
  bool fail_at(std::string_view message, size_t offset);

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  std::string error_;
};

}  // namespace kivolt::json
