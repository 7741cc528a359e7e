/*
 * Tests the JSON parser end to end. Each malformed input must fail with an exact message and byte
 * offset. Valid documents must yield every value kind through Lookup and the typed accessors.
 * Duplicate keys are kept, raw UTF-8 is preserved and numbers convert like strtod. Nesting is
 * capped at Parser::kMaxDepth, even for input far deeper.
 */
#include "util/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kivolt::json {
namespace {

// Parses text that must fail and returns the error it wrote; an unexpected success is flagged by
// the test but still returns that string.
std::string parse_error(std::string_view text) {
  std::string error;
  const std::optional<Value> value = Parser::parse(text, error);
  EXPECT_FALSE(value.has_value()) << text;
  return error;
}

Value parse_ok(std::string_view text) {
  std::string error;
  std::optional<Value> value = Parser::parse(text, error);
  EXPECT_TRUE(value.has_value()) << text << ": " << error;
  // After a reported failure, the default Value lets the calling test keep going.
  return value ? std::move(*value) : Value();
}

struct MalformedCase {
  std::string text;
  const char* message;
};

TEST(JsonParser, MalformedInputsReportTheFaultAndItsByteOffset) {
  const MalformedCase kCases[] = {
      {"", "unexpected end of input"},
      {" \t\r\n", "unexpected end of input"},
      {"[1,", "unexpected end of input"},
      {"tru", "invalid literal at byte 0"},
      {"[nul]", "invalid literal at byte 1"},
      {" fals", "invalid literal at byte 1"},
      {"-", "malformed number at byte 0"},
      {"[1, -x]", "malformed number at byte 4"},
      {"-.e1", "malformed number at byte 0"},
      {"1e", "malformed number exponent at byte 2"},
      {"[1.5E+]", "malformed number exponent at byte 6"},
      {"\"abc", "unterminated string"},
      {"\"ab\\", "unterminated string"},
      {"\"\\u12\"", "truncated \\u escape"},
      {"\"\\u12G4\"", "invalid hex digit in \\u escape at byte 5"},
      {"\"\\uD83D\\uDE00\"", "invalid \\u escape at byte 1"},
      {"[\"ok\",\"\\x\"]", "invalid escape at byte 7"},
      {"\"a\x01\"", "control character in string at byte 2"},
      {"\"a\tb\"", "control character in string at byte 2"},
      {"\"\xE2\x82", "truncated UTF-8 in string"},
      {"\"\xC0\xAF\"", "invalid UTF-8 in string"},          // overlong '/'
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string"},      // a surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string"},  // past U+10FFFF
      {"\"\x80\"", "invalid UTF-8 in string"},
      {"[1 2]", "expected ',' or ']' in array at byte 3"},
      {"[1", "expected ',' or ']' in array at byte 2"},
      {"[1,]", "unexpected character ']' at byte 3"},
      {"{1:2}", "expected object key string at byte 1"},
      {"{\"a\":1,}", "expected object key string at byte 7"},
      {"{\"a\" , 1}", "expected ':' at byte 5"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' in object at byte 7"},
      {"{\"a\":}", "unexpected character '}' at byte 5"},
      {"@", "unexpected character '@' at byte 0"},
      {"NaN", "unexpected character 'N' at byte 0"},
      {".5", "unexpected character '.' at byte 0"},
      {"[\xC3\xA9]", "unexpected character '\xC3\xA9' at byte 1"},
      {"\f1", "unexpected character '\f' at byte 0"},
      {"{} {}", "trailing characters after JSON value at byte 3"},
      {"1 2", "trailing characters after JSON value at byte 2"},
      {"truex", "trailing characters after JSON value at byte 4"},
  };
  for (const MalformedCase& c : kCases) {
    EXPECT_EQ(parse_error(c.text), c.message) << c.text;
  }
}

TEST(JsonParser, ReadsEveryValueKind) {
  const Value doc = parse_ok(
      R"( {"n": null, "t": true, "f": false, "x": -1.5e2,
           "s": "q\"\\\/\b\f\n\r\t\u00e9\u20AC", "a": [1, [], {}], "o": {}} )");
  EXPECT_TRUE(doc.Lookup("n")->is_null());
  EXPECT_TRUE(*doc.Lookup("t")->boolean());
  EXPECT_FALSE(*doc.Lookup("f")->boolean());
  EXPECT_EQ(*doc.Lookup("x")->number(), -150.0);
  EXPECT_EQ(*doc.Lookup("s")->string(), "q\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC");
  const Value::Array& a = *doc.Lookup("a")->array();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(*a[0].number(), 1.0);
  EXPECT_TRUE(a[1].array()->empty());
  EXPECT_TRUE(a[2].object()->empty());
  EXPECT_EQ(doc.Lookup("missing"), nullptr);
  EXPECT_EQ(a[0].Lookup("n"), nullptr);  // not an object
  EXPECT_EQ(doc.string(), nullptr);      // wrong kind
}

TEST(JsonParser, KeepsDuplicateKeysAndLooksUpTheFirst) {
  const Value doc = parse_ok(R"({"k": 1, "k": 2})");
  // Both members stay in the object, and Lookup returns the first one.
  EXPECT_EQ(doc.object()->size(), 2u);
  EXPECT_EQ(*doc.Lookup("k")->number(), 1.0);
}

TEST(JsonParser, KeepsRawUtf8InStrings) {
  const Value doc = parse_ok("\"gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5\"");
  EXPECT_EQ(*doc.string(), "gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5");
}

struct NumberCase {
  const char* text;
  double value;
};

TEST(JsonParser, ConvertsNumbersLikeStrtod) {
  const NumberCase kCases[] = {
      {"0", 0.0},
      {"-0.5e1", -5.0},
      {"007", 7.0},
      {"1.", 1.0},
      {"-.5", -0.5},
      {"1E+2", 100.0},
      {"2e-3", 0.002},
      {"1e400", INFINITY},  // beyond double: infinite, rejected by the models
      {"-1e400", -INFINITY},
      {"1e-400", 0.0},
  };
  for (const NumberCase& c : kCases) {
    EXPECT_EQ(*parse_ok(c.text).number(), c.value) << c.text;
  }
}

std::string nested_arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonParser, AcceptsNestingUpToTheLimit) {
  // Exactly kMaxDepth nested arrays must still parse.
  const Value doc = parse_ok(nested_arrays(Parser::kMaxDepth));
  EXPECT_NE(doc.array(), nullptr);
}

TEST(JsonParser, RejectsNestingPastTheLimitAtTheOffendingBracket) {
  // The message states a limit of 256. So the 257th '[' sits at byte 256. Each {"a": opener is 5
  // bytes long, so the 257th '{' sits at byte 256 * 5 = 1280.
  EXPECT_EQ(parse_error(nested_arrays(Parser::kMaxDepth + 1)),
            "nesting deeper than 256 levels at byte 256");
  std::string objects;
  for (size_t i = 0; i <= Parser::kMaxDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects),
            "nesting deeper than 256 levels at byte 1280");
}

// A hostile file of a million opening brackets once recursed a million
// frames deep and overflowed the stack.
TEST(JsonParser, MillionOpeningBracketsFailWithoutExhaustingTheStack) {
  // The depth check fails at byte 256, far before the end, giving the same error as 257 brackets.
  EXPECT_EQ(parse_error(std::string(1'000'000, '[')),
            "nesting deeper than 256 levels at byte 256");
}

}  // namespace
}  // namespace kivolt::json
