/*
 * Checks parse_model and load against JSON model texts built with the model_files.h helpers.
 * ReportsTheFirstFailedCheck lists its cases in check order, so each message pins where validation
 * stops first. The later tests cover a full valid file, tolerated inputs (integral floats, null or
 * repeated ids, unknown keys), failures to read a file, and a file larger than one read buffer.
 * with_head, with_labels, with_layers, single_layer, raw_layer and rows48 each vary one part of an
 * otherwise valid model.
 */
#include "models/load.h"

#include <gtest/gtest.h>

#include <string>

#include "model_files.h"

namespace kivolt::models {
namespace {

using testing::cat;
using testing::default_layers;
using testing::json_array;
using testing::layer_text;
using testing::model_text;
using testing::ScratchDir;

// Two labels, the count a well-formed last layer of 2 outputs must match.
const std::string kLabels = R"(["rock","jazz"])";

// Changes only the leading members; labels and layers stay valid, so the fault lies in the head.
std::string with_head(std::string_view head) {
  return model_text(kLabels, default_layers(), head);
}
std::string with_labels(std::string_view labels) { return model_text(labels); }
std::string with_layers(const std::string& layers) {
  return model_text(kLabels, layers);
}
// A model whose only layer is `layer`, a 48 -> 2 softmax when well-formed.
std::string single_layer(const std::string& layer) {
  return with_layers(json_array({layer}));
}

// 48 zeros, one row as wide as the 48-dimensional embedding the first layer must take.
constexpr char kRow48[] =
    "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

// A layer object from its raw member texts.
std::string raw_layer(std::string_view weights, std::string_view bias,
                      std::string_view activation = R"("softmax")") {
  // Raw member texts let a member hold any JSON, wrong types included, so type checks can be
  // reached.
  return cat(R"({"weights":)", weights, R"(,"bias":)", bias,
             R"(,"activation":)", activation, "}");
}

std::string rows48(std::string_view second_row) {
  // The valid row comes first, so each fault lands in row 1.
  return cat("[", kRow48, ",", second_row, "]");
}

struct LoadCase {
  std::string text;
  std::string message;  // the ModelError's text, without the variant prefix
};

// One case per message, in the order the checks run; cases with several
// faults show that the earlier check wins.
TEST(LoadModel, ReportsTheFirstFailedCheck) {
  // Two valid 48-wide rows give out_dim 2, so only the bias or activation is at fault.
  const std::string two_rows = rows48(kRow48);
  // Offsets are zero-based. The first text's closing brace is byte 19, so after the space the 'x'
  // sits at byte 21. The 20-byte prefix ends after ',' where a key must start. Brackets 0 to 255
  // make 256 levels, so the one at byte 256 is too deep. −1 is refused as invalid, not as
  // unsupported. 4294967296 is 2^32, one past the uint32 range. 1e39 is a valid double but beyond
  // the float maximum.
  const LoadCase kCases[] = {
      {"{\"format_version\":1} x",
       "invalid model JSON: trailing characters after JSON value at byte 21"},
      {"{\"format_version\":1,",
       "invalid model JSON: expected object key "
       "string at byte 20"},
      {std::string(100'000, '['),
       "invalid model JSON: nesting deeper than 256 levels at byte 256"},
      {"[1,2]", "model root must be a JSON object"},
      {with_head(R"("embedding_version":2)"),
       "missing/invalid `format_version` (expected integer)"},
      {with_head(R"("format_version":1.5,"embedding_version":2)"),
       "missing/invalid `format_version` (expected integer)"},
      {with_head(R"("format_version":"1","embedding_version":2)"),
       "missing/invalid `format_version` (expected integer)"},
      {with_head(R"("format_version":-1,"embedding_version":2)"),
       "missing/invalid `format_version` (expected integer)"},
      {with_head(R"("format_version":2,"embedding_version":2)"),
       "unsupported model format_version 2; this build understands version 1"},
      {"{\"format_version\":2}",  // reported before the missing members
       "unsupported model format_version 2; this build understands version 1"},
      {with_head(R"("format_version":1)"),
       "missing/invalid `embedding_version` (expected integer)"},
      {with_head(R"("format_version":1,"embedding_version":4294967296)"),
       "missing/invalid `embedding_version` (expected integer)"},
      {with_head(R"("format_version":1,"embedding_version":null)"),
       "missing/invalid `embedding_version` (expected integer)"},
      {R"({"format_version":1,"embedding_version":2,"layers":[]})",
       "missing `labels`"},
      {with_labels(R"("rock")"), "`labels` must be an array"},
      {with_labels(R"(["rock",7])"), "every `labels` entry must be a string"},
      {with_labels("[]"), "`labels` must be non-empty"},
      {R"({"format_version":1,"embedding_version":2,"labels":["a"]})",
       "missing `layers`"},
      {with_layers("{}"), "`layers` must be an array"},
      {with_layers("[]"), "`layers` must be non-empty"},
      {with_layers(json_array({layer_text(2, 48, "relu"), "3"})),
       "layer 1 must be an object"},
      {single_layer(R"({"bias":[0,0],"activation":"softmax"})"),
       "layer 0 missing `weights`"},
      {single_layer(raw_layer("{}", "[0,0]")),
       "layer 0 `weights` must be an array"},
      {single_layer(raw_layer("[]", "[]")),
       "layer 0 `weights` must be non-empty"},
      {single_layer(raw_layer(rows48("5"), "[0,0]")),
       "layer 0 weights row 1 must be an array"},
      {single_layer(raw_layer(rows48("[]"), "[0,0]")),
       "layer 0 weights row 1 must be non-empty"},
      {single_layer(raw_layer(rows48("[1,2,3]"), "[0,0]")),
       "layer 0 weight rows are ragged: row 1 has 3 cols, expected 48"},
      // Each row is checked completely before the next, its length before
      // its numbers.
      {single_layer(raw_layer("[[true],[1,2]]", "[0,0]")),
       "layer 0 weights must be finite numbers"},
      {single_layer(raw_layer("[[1,2],[true]]", "[0,0]")),
       "layer 0 weight rows are ragged: row 1 has 1 cols, expected 2"},
      {single_layer(raw_layer("[[1e39]]", "[0]")),
       "layer 0 weights must be finite numbers"},
      {single_layer(raw_layer("[[\"1\"]]", "[0]")),
       "layer 0 weights must be finite numbers"},
      {single_layer(raw_layer("[[1e400]]", "[0]")),
       "layer 0 weights must be finite numbers"},
      {single_layer(R"({"weights":[[1]],"activation":"softmax"})"),
       "layer 0 missing `bias`"},
      {single_layer(raw_layer(two_rows, "0")),
       "layer 0 `bias` must be an array"},
      {single_layer(raw_layer(two_rows, "[0,-1e39]")),
       "layer 0 bias must be finite numbers"},
      {single_layer(raw_layer(two_rows, "[0,null,0]")),  // before the length
       "layer 0 bias must be finite numbers"},
      {single_layer(raw_layer(two_rows, "[0]")),
       "layer 0 bias length 1 must equal out_dim 2 (number of weight rows)"},
      {single_layer(R"({"weights":[[1]],"bias":[0]})"),
       "layer 0 missing/invalid `activation` (expected string)"},
      {single_layer(raw_layer(two_rows, "[0,0]", "1")),
       "layer 0 missing/invalid `activation` (expected string)"},
      {single_layer(raw_layer(two_rows, "[0,0]", R"("ReLU")")),
       "layer 0 unsupported activation 'ReLU' (use relu/softmax/identity)"},
      // Layer 1's fault is reported before the topology of layer 0.
      {with_layers(json_array({layer_text(2, 47, "relu"), "{}"})),
       "layer 1 missing `weights`"},
      {single_layer(layer_text(2, 47, "softmax")),
       "first layer in_dim 47 must equal the embedding dimensionality 48"},
      {with_layers(json_array(
           {layer_text(4, 48, "relu"), layer_text(2, 3, "softmax")})),
       "layer 0 out_dim 4 does not match layer 1 in_dim 3"},
      {single_layer(layer_text(2, 48, "identity")),
       "last layer activation must be `softmax`"},
      {single_layer(layer_text(3, 48, "softmax")),
       "last layer out_dim 3 must equal labels.len() 2"},
      {with_head(R"("format_version":1,"embedding_version":2,"id":7)"),
       "`id` must be a string when present"},
      // The id is checked last.
      {model_text(R"(["only"])", default_layers(),
                  R"("format_version":1,"embedding_version":2,"id":[])"),
       "last layer out_dim 2 must equal labels.len() 1"},
  };
  // Every case must fail as kModelError with exactly this prefixed message, so reordering checks
  // or rewording a message breaks it.
  for (const LoadCase& c : kCases) {
    const Result<GenreModel> model = parse_model(c.text);
    ASSERT_TRUE(model.is_error()) << c.text;
    EXPECT_EQ(model.error().kind(), ErrorKind::kModelError);
    EXPECT_EQ(model.error().message(), "Genre model error: " + c.message)
        << c.text;
  }
}

TEST(LoadModel, BuildsTheModelFromAValidFile) {
  ScratchDir dir;
  const std::string path = dir.write("genre.json", model_text());
  const Result<GenreModel> model = load(path);
  ASSERT_TRUE(model.ok()) << model.error().message();
  EXPECT_EQ(model.value().id, "genre-v1");
  EXPECT_EQ(model.value().labels, (std::vector<std::string>{"rock", "jazz"}));
  EXPECT_EQ(model.value().embedding_version, 2u);
  ASSERT_EQ(model.value().layers.size(), 2u);
  const Layer& first = model.value().layers[0];
  // The default file's first layer is 4 × 48 relu with bias 0.1, and the second layer is a
  // softmax.
  EXPECT_EQ(first.out_dim(), 4u);
  EXPECT_EQ(first.in_dim(), 48u);
  // Compares against weight_at narrowed to float, the precision the loaded weights have.
  EXPECT_EQ(first.weights[3][47],
            static_cast<float>(testing::weight_at(3, 47)));
  EXPECT_EQ(first.bias, (std::vector<float>(4, 0.1f)));
  EXPECT_EQ(first.activation, Activation::kRelu);
  EXPECT_EQ(model.value().layers[1].activation, Activation::kSoftmax);
}

struct AcceptedCase {
  std::string_view head;
  std::optional<std::string> id;
  uint32_t embedding_version;
};

TEST(LoadModel, AcceptsIntegralNumbersOptionalIdsAndUnknownKeys) {
  // 1.0 and 1e0 count as the integer 1, and 4294967295 is the largest accepted value. A null id
  // means no id. The first of repeated keys is used, so the later "format_version":"x" and "id":7
  // are ignored, along with the unknown "x". Embedding version 0 is accepted.
  const AcceptedCase kCases[] = {
      {R"("format_version":1.0,"embedding_version":1e0)", std::nullopt, 1},
      {R"("format_version":1,"embedding_version":4294967295,"id":null)",
       std::nullopt, 4294967295u},
      // Kept as given, blanks included; the first of repeated keys counts.
      {R"("format_version":1,"embedding_version":2,"id":" a ","id":7,"x":[])",
       " a ", 2},
      {R"("format_version":1,"format_version":"x","embedding_version":0)",
       std::nullopt, 0},
  };
  for (const AcceptedCase& c : kCases) {
    const Result<GenreModel> model = parse_model(with_head(c.head));
    ASSERT_TRUE(model.ok()) << c.head << ": " << model.error().message();
    EXPECT_EQ(model.value().id, c.id) << c.head;
    EXPECT_EQ(model.value().embedding_version, c.embedding_version) << c.head;
  }
}

TEST(LoadModel, ReportsUnreadableFilesWithThePathAsGiven) {
  ScratchDir dir;
  // A path inside the scratch directory that was never written.
  const std::string missing = dir.path() + "/absent.json";
  // A lone 0xE9 byte is not valid UTF-8, so reading fails before any JSON parsing.
  const std::string latin1 = dir.write("latin1.json", "{\"id\":\"caf\xE9\"}");
  const LoadCase kCases[] = {
      {missing,
       "could not read model file " + missing + ": No such file or directory"},
      {dir.path(),
       "could not read model file " + dir.path() + ": Is a directory"},
      {latin1, "could not read model file " + latin1 +
                   ": stream did not contain valid UTF-8"},
      {std::string("a\0b", 3),
       std::string("could not read model file a\0b", 29) +
           ": file name contained an unexpected NUL "
           "byte"},
  };
  for (const LoadCase& c : kCases) {
    const Result<GenreModel> model = load(c.text);
    ASSERT_TRUE(model.is_error()) << c.text;
    EXPECT_EQ(model.error().message(), "Genre model error: " + c.message);
  }
}

TEST(LoadModel, ReadsFilesLargerThanOneReadBuffer) {
  ScratchDir dir;
  // 512 rows of 48 weights and 2 rows of 512 give a long text. A read that stopped early would cut
  // the JSON and fail to parse.
  const std::string layers =
      json_array({layer_text(512, 48, "relu"), layer_text(2, 512, "softmax")});
  const Result<GenreModel> model =
      load(dir.write("big.json", model_text(kLabels, layers)));
  ASSERT_TRUE(model.ok()) << model.error().message();
  // in_dim 512 shows the second layer was read to its end.
  EXPECT_EQ(model.value().layers[1].in_dim(), 512u);
}

}  // namespace
}  // namespace kivolt::models
