/*
 * Tests how a GenreModel becomes a vocalness model: the id is checked first, then the label count,
 * then the vocal label is found. It also tests that try_predict_vocalness reads that label's
 * probability from the network output. A table pins the accepted index or the exact message for
 * each case. A parsed model checks prediction in both label orders, and a hand-built one-output
 * network checks the missing-output error.
 */
#include "models/vocalness_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model_files.h"
#include "models/load.h"

namespace kivolt::models {
namespace {

constexpr char kIdMessage[] =
    "Genre model error: vocalness model: `id` is required (non-empty) — it "
    "identifies the model in analysis provenance";
constexpr char kTwoLabelsMessage[] =
    "Genre model error: vocalness model: exactly two labels required (vocal + "
    "instrumental)";
constexpr char kNoVocalMessage[] =
    "Genre model error: vocalness model: one label must be \"vocal\"";

struct VocalnessCase {
  std::optional<std::string> id;
  std::vector<std::string> labels;
  size_t vocal_index;
  const char* message;  // null: accepted with vocal_index
};

// A missing id wins over a single bad label, and a single label fails by count before its spelling
// is checked. The vocal label matches case-insensitively but otherwise exactly, so "vocal " or
// "vocals" fail. With two "vocal" labels index 0 is taken, and the id is kept as given, spaces
// included.
TEST(VocalnessModel, ChecksIdThenLabelCountThenTheVocalLabel) {
  const VocalnessCase kCases[] = {
      {"v1", {"vocal", "instrumental"}, 0, nullptr},
      {"v1", {"instrumental", "Vocal"}, 1, nullptr},
      {"v1", {"Instrumental", "VOCAL"}, 1, nullptr},
      {"v1", {"vocal", "vocal"}, 0, nullptr},
      {" v1 ", {"vOcAl", "other"}, 0, nullptr},
      {"v1", {"voice", "instrumental"}, 0, kNoVocalMessage},
      {"v1", {"vocals", "instrumental"}, 0, kNoVocalMessage},
      {"v1", {"vocal ", "instrumental"}, 0, kNoVocalMessage},
      {"v1", {"vocal"}, 0, kTwoLabelsMessage},
      {"v1", {"vocal", "instrumental", "speech"}, 0, kTwoLabelsMessage},
      {std::nullopt, {"vocal", "instrumental"}, 0, kIdMessage},
      {"", {"vocal", "instrumental"}, 0, kIdMessage},
      {" \t\n", {"vocal", "instrumental"}, 0, kIdMessage},
      // No-break space and ideographic space are white space too.
      {"\xC2\xA0\xE3\x80\x80", {"vocal", "instrumental"}, 0, kIdMessage},
      {std::nullopt, {"voice"}, 0, kIdMessage},
      {"v1", {"voice"}, 0, kTwoLabelsMessage},
  };
  for (const VocalnessCase& c : kCases) {
    GenreModel model;
    model.id = c.id;
    model.labels = c.labels;
    const Result<VocalnessModel> vocalness =
        VocalnessModel::from_genre_model(model);
    // Every case has at least one label, so labels[0] exists.
    const std::string what = c.id.value_or("<none>") + " / " + c.labels[0];
    if (c.message == nullptr) {
      ASSERT_TRUE(vocalness.ok())
          << what << ": " << vocalness.error().message();
      EXPECT_EQ(vocalness.value().vocal_index, c.vocal_index) << what;
      EXPECT_EQ(vocalness.value().network.labels, c.labels) << what;
      EXPECT_EQ(vocalness.value().network.id, c.id) << what;
    } else {
      ASSERT_TRUE(vocalness.is_error()) << what;
      EXPECT_EQ(vocalness.error().message(), c.message) << what;
    }
  }
}

TEST(VocalnessModel, PredictsTheProbabilityOfTheVocalLabel) {
  for (const char* labels :
       {R"(["vocal","instrumental"])", R"(["instrumental","vocal"])"}) {
    Result<GenreModel> loaded = parse_model(testing::model_text(labels));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    const Result<VocalnessModel> model =
        VocalnessModel::from_genre_model(std::move(loaded).value());
    ASSERT_TRUE(model.ok()) << model.error().message();
    std::vector<float> input(48);
    // Values cycle 0, 0.1, 0.2, 0.3, 0.4 so the input is not uniform.
    for (size_t i = 0; i < input.size(); ++i) input[i] = 0.1f * (i % 5);
    const Result<std::vector<float>> probs =
        model.value().network.try_predict_probs(input);
    const Result<float> vocal = model.value().try_predict_vocalness(input);
    ASSERT_TRUE(probs.ok() && vocal.ok()) << labels;
    EXPECT_EQ(vocal.value(), probs.value()[model.value().vocal_index]);
    // Unequal probabilities make a wrong vocal_index visible. With equal ones the equality above
    // would pass either way.
    EXPECT_NE(probs.value()[0], probs.value()[1]) << "the input must tell";
  }
}

TEST(VocalnessModel, MissingOutputIsAnError) {
  VocalnessModel model;
  model.network.labels = {"vocal"};
  // Index 1 of a network whose one softmax layer yields a single output. The expected message is
  // the missing-output one even though the input is empty.
  model.vocal_index = 1;
  model.network.layers = {
      {{std::vector<float>(48, 0.0f)}, {0.0f}, Activation::kSoftmax}};
  const Result<float> vocal = model.try_predict_vocalness({});
  ASSERT_TRUE(vocal.is_error());
  EXPECT_EQ(vocal.error().message(),
            "Genre model error: vocalness output is missing");
}

}  // namespace
}  // namespace kivolt::models
