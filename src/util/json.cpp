/*
 * A recursive-descent JSON parser that builds a Value tree from a whole text. parse drives the
 * descent. parse_value picks a sub-parser by the first byte, and arrays and objects recurse back
 * into parse_value. Every step advances the shared byte offset pos_. The first failure stores one
 * message, most with a byte offset, and unwinds by returning false. Lookup then reads object
 * members by key.
 */
#include "util/json.h"

#include <locale.h>
#include <stdlib.h>

#include "util/utf8.h"

namespace kivolt::json {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit, which parse_escape reports as an error.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a \u escape's code point (at most U+FFFF, never a surrogate).
void append_utf8(std::string& out, unsigned code) {
  // One to three bytes by size: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The character starting at text[pos] as text for a message: the whole UTF-8
// sequence when it is valid, else U+FFFD.
std::string character_at(std::string_view text, size_t pos) {
  size_t length = 0;
  if (check_utf8_char(text, pos, length) == Utf8Status::kValid) {
    return std::string(text.substr(pos, length));
  }
  return "\xEF\xBF\xBD";
}

// The "C" locale, so that the decimal point is '.' whatever locale the host
// application has set. Null if the platform cannot provide it.
locale_t c_numeric_locale() {
  // Created once, on first use, and kept for the life of the process.
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return locale;
}

}  // namespace

// A linear scan over the members in their file order. With a duplicate key, the first occurrence
// wins. Any value that is not an object gives null.
const Value* Value::Lookup(std::string_view key) const {
  const Object* pairs = object();
  if (pairs == nullptr) return nullptr;
  for (const auto& [k, v] : *pairs) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<Value> Parser::parse(std::string_view text, std::string& error) {
  Parser parser(text);
  Value value;
  if (!parser.parse_value(value)) {
    error = std::move(parser.error_);
    return std::nullopt;
  }
  parser.skip_white_space();
  // The whole text must be one value plus trailing white space: "1 2" fails at byte 2.
  if (!parser.at_end()) {
    parser.fail_at("trailing characters after JSON value", parser.pos_);
    error = std::move(parser.error_);
    return std::nullopt;
  }
  return value;
}

void Parser::skip_white_space() {
  while (!at_end()) {
    const unsigned char c = peek();
    // Only the four JSON white-space bytes are skipped.
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

bool Parser::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

bool Parser::fail_at(std::string_view message, size_t offset) {
  return fail(std::string(message) + " at byte " + std::to_string(offset));
}

bool Parser::parse_value(Value& out) {
  skip_white_space();
  if (at_end()) return fail("unexpected end of input");
  const unsigned char c = peek();
  // The first byte picks the sub-parser, and each sub-parser starts with pos_ on that byte.
  if (c == 't' || c == 'f' || c == 'n') return parse_literal(out);
  if (c == '-' || is_digit(c)) return parse_number(out);
  if (c == '[') return parse_array(out);
  if (c == '{') return parse_object(out);
  if (c == '"') {
    std::string s;
    if (!parse_string(s)) return false;
    out = Value(std::move(s));
    return true;
  }
  return fail_at("unexpected character '" + character_at(text_, pos_) + "'",
                 pos_);
}

// Only a prefix is matched, so "[truex]" reads true and then fails in the array at 'x' with
// "expected ',' or ']'".
bool Parser::parse_literal(Value& out) {
  const std::string_view rest = text_.substr(pos_);
  size_t length = 4;
  if (rest.starts_with("true")) {
    out = Value(true);
  } else if (rest.starts_with("false")) {
    out = Value(false);
    length = 5;
  } else if (rest.starts_with("null")) {
    out = Value();
  } else {
    return fail_at("invalid literal", pos_);
  }
  pos_ += length;
  return true;
}

bool Parser::parse_number(Value& out) {
  const size_t start = pos_;
  if (peek() == '-') ++pos_;
  size_t digits = 0;
  while (!at_end() && is_digit(peek())) ++pos_, ++digits;
  if (!at_end() && peek() == '.') {
    ++pos_;
    while (!at_end() && is_digit(peek())) ++pos_, ++digits;
  }
  // Digits before and after the point count together: "-.5" and "1." pass here, while "-" and "-."
  // fail.
  if (digits == 0) return fail_at("malformed number", start);
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end() || !is_digit(peek())) {
      return fail_at("malformed number exponent", pos_);
    }
    while (!at_end() && is_digit(peek())) ++pos_;
  }
  // Correctly rounded; magnitudes beyond the double range become infinite
  // (or zero), which the model checks then reject as non-finite.
  const std::string matched(text_.substr(start, pos_ - start));
  const locale_t locale = c_numeric_locale();
  char* end = nullptr;
  double value = 0.0;
  // Without the locale, end stays null, so the check below rejects every number.
  if (locale != nullptr) value = strtod_l(matched.c_str(), &end, locale);
  // strtod_l must consume exactly the text the grammar above matched.
  if (end != matched.c_str() + matched.size()) {
    return fail("could not parse number '" + matched + "'");
  }
  out = Value(value);
  return true;
}

bool Parser::parse_string(std::string& out) {
  // pos_ enters on the opening quote and leaves just past the closing one.
  ++pos_;  // the opening quote
  for (;;) {
    if (at_end()) return fail("unterminated string");
    const unsigned char c = peek();
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!parse_escape(out)) return false;
    } else if (c < 0x20) {
      return fail_at("control character in string", pos_);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos_;
    } else if (!parse_utf8_sequence(out)) {
      return false;
    }
  }
}

bool Parser::parse_escape(std::string& out) {
  // Error offsets point at the backslash, not at the letter after it.
  const size_t start = pos_;
  ++pos_;  // the backslash
  if (at_end()) return fail("unterminated string");
  const unsigned char c = peek();
  ++pos_;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out.push_back(static_cast<char>(c));
      return true;
    case 'b':
      out.push_back('\b');
      return true;
    case 'f':
      out.push_back('\f');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'u':
      break;
    default:
      return fail_at("invalid escape", start);
  }
  if (text_.size() - pos_ < 4) return fail("truncated \\u escape");
  unsigned code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int digit = hex_value(static_cast<unsigned char>(text_[pos_ + i]));
    if (digit < 0) return fail_at("invalid hex digit in \\u escape", pos_ + i);
    code = code * 16 + static_cast<unsigned>(digit);
  }
  // Surrogate pairs are deliberately not combined: model files have no use
  // for characters outside the Basic Multilingual Plane written as escapes.
  if (code >= 0xD800 && code <= 0xDFFF) {
    return fail_at("invalid \\u escape", start);
  }
  // pos_ moves past the four digits only after all of them are valid.
  pos_ += 4;
  append_utf8(out, code);
  return true;
}

bool Parser::parse_utf8_sequence(std::string& out) {
  size_t length = 0;
  switch (check_utf8_char(text_, pos_, length)) {
    case Utf8Status::kTruncated:
      return fail("truncated UTF-8 in string");
    case Utf8Status::kInvalid:
      return fail("invalid UTF-8 in string");
    case Utf8Status::kValid:
      break;
  }
  out.append(text_.substr(pos_, length));
  pos_ += length;
  return true;
}

bool Parser::enter_container() {
  // The limit bounds the recursion through parse_value. The check comes before the increment, so
  // at most kMaxDepth containers can be open at once. Failures do not decrement the depth, because
  // parse stops at the first failure.
  if (depth_ == kMaxDepth) {
    return fail_at(
        "nesting deeper than " + std::to_string(kMaxDepth) + " levels", pos_);
  }
  ++depth_;
  ++pos_;  // the opening bracket
  return true;
}

bool Parser::parse_array(Value& out) {
  if (!enter_container()) return false;
  Value::Array items;
  skip_white_space();
  if (!at_end() && peek() == ']') {
    ++pos_;
  } else {
    for (;;) {
      Value item;
      // A trailing comma fails here, since parse_value then sees ']' and rejects it as an
      // unexpected character.
      if (!parse_value(item)) return false;
      items.push_back(std::move(item));
      skip_white_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
      } else if (!at_end() && peek() == ']') {
        ++pos_;
        break;
      } else {
        return fail_at("expected ',' or ']' in array", pos_);
      }
    }
  }
  --depth_;
  out = Value(std::move(items));
  return true;
}

bool Parser::parse_object(Value& out) {
  if (!enter_container()) return false;
  Value::Object pairs;
  skip_white_space();
  if (!at_end() && peek() == '}') {
    ++pos_;
  } else {
    for (;;) {
      skip_white_space();
      // Keys must be strings. Members are kept in order, duplicates included, and Lookup returns
      // the first.
      if (at_end() || peek() != '"') {
        return fail_at("expected object key string", pos_);
      }
      std::string key;
      if (!parse_string(key)) return false;
      skip_white_space();
      if (at_end() || peek() != ':') return fail_at("expected ':'", pos_);
      ++pos_;
      Value value;
      if (!parse_value(value)) return false;
      pairs.emplace_back(std::move(key), std::move(value));
      skip_white_space();
      if (!at_end() && peek() == ',') {
        ++pos_;
      } else if (!at_end() && peek() == '}') {
        ++pos_;
        break;
      } else {
        return fail_at("expected ',' or '}' in object", pos_);
      }
    }
  }
  // The depth is decremented only on the success path, so that sibling containers can reuse the
  // level.
  --depth_;
  out = Value(std::move(pairs));
  return true;
}

}  // namespace kivolt::json
