/*
 * Checks GenreModel inference and validation with small hand-built networks whose outputs can be
 * worked out by hand. layer, ramp and two_layer_model build the fixtures, and softmax is a
 * double-precision reference for the expected probabilities. The tests cover the dense-layer
 * formula for each hidden activation, how bad or mis-sized input is cleaned, padded or cut,
 * tie-breaking of the top label, the exact message for each rejected network or output, and the
 * embedding version check.
 */
#include "models/genre_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_floats.h"

namespace kivolt::models {
namespace {

using Rows = std::vector<std::vector<float>>;

Layer layer(Rows weights, std::vector<float> bias, Activation activation) {
  return {std::move(weights), std::move(bias), activation};
}

// x[i] = 0.01 * i, so the sum of all 48 is 11.28.
std::vector<float> ramp(size_t n = 48) {
  std::vector<float> x(n);
  // The sum is 0.01 × (0 + 1 + … + 47) = 0.01 × 1128 = 11.28.
  for (size_t i = 0; i < n; ++i) x[i] = 0.01f * static_cast<float>(i);
  return x;
}

// Hidden unit 0 sums the input times 0.1 (1.128 for the ramp); hidden unit 1
// is -0.5 - x[0] (negative). The output layer passes both through a softmax.
GenreModel two_layer_model(Activation hidden) {
  std::vector<float> pick_first(48, 0.0f);
  pick_first[0] = -1.0f;
  GenreModel model;
  model.labels = {"rock", "jazz"};
  // The output weights form the identity, so its softmax sees the hidden values unchanged.
  model.layers = {
      layer({std::vector<float>(48, 0.1f), pick_first}, {0.0f, -0.5f}, hidden),
      layer({{1.0f, 0.0f}, {0.0f, 1.0f}}, {0.0f, 0.0f}, Activation::kSoftmax),
  };
  return model;
}

std::vector<double> softmax(std::vector<double> y) {
  double sum = 0.0;
  // exp is taken in place while summing, then each value is divided by the sum so they add to 1.
  // No maximum is subtracted, which is fine for inputs this small.
  for (double& v : y) sum += (v = std::exp(v));
  for (double& v : y) v /= sum;
  return y;
}

struct ActivationCase {
  Activation hidden;
  std::vector<double> expected;
};

TEST(GenreModelInference, MatchesTheDenseNetworkFormula) {
  // Relu clips unit 1's −0.5 to 0, identity keeps it, and a softmax hidden layer feeds the output
  // softmax, hence the nested call.
  const ActivationCase kCases[] = {
      {Activation::kRelu, softmax({1.128, 0.0})},
      {Activation::kIdentity, softmax({1.128, -0.5})},
      {Activation::kSoftmax, softmax(softmax({1.128, -0.5}))},
  };
  for (const ActivationCase& c : kCases) {
    const Result<std::vector<float>> probs =
        two_layer_model(c.hidden).try_predict_probs(ramp());
    ASSERT_TRUE(probs.ok()) << probs.error().message();
    ASSERT_EQ(probs.value().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      // The 1e-6 tolerance lets the float model differ slightly from the double reference.
      EXPECT_NEAR(probs.value()[i], c.expected[i], 1e-6);
    }
  }
}

struct InputCase {
  const char* what;
  std::vector<float> input;
  std::vector<float> equivalent;
};

TEST(GenreModelInference, CleansPadsAndCutsTheInput) {
  // Index 5 is changed in all three copies, so the bad value is the only difference from the
  // zeroed input.
  std::vector<float> with_nan = ramp(), with_inf = ramp(), zeroed = ramp();
  with_nan[5] = kNaN;
  with_inf[5] = -kInf;
  zeroed[5] = 0.0f;
  std::vector<float> padded = ramp(10);
  // Ten ramp values then 38 zeros: the 48-long input the short one must be treated as.
  padded.resize(48, 0.0f);
  const InputCase kCases[] = {
      {"NaN counts as 0", with_nan, zeroed},
      {"infinity counts as 0", with_inf, zeroed},
      {"short input is padded with 0", ramp(10), padded},
      {"long input is cut to in_dim", ramp(60), ramp(48)},
  };
  const GenreModel model = two_layer_model(Activation::kIdentity);
  for (const InputCase& c : kCases) {
    const Result<std::vector<float>> got = model.try_predict_probs(c.input);
    const Result<std::vector<float>> want =
        model.try_predict_probs(c.equivalent);
    ASSERT_TRUE(got.ok() && want.ok()) << c.what;
    // Results must be exactly equal, not just close: the cleaned input must go through the same
    // arithmetic.
    EXPECT_EQ(got.value(), want.value()) << c.what;
  }
}

TEST(GenreModelInference, TopLabelIsTheFirstOfEqualProbabilities) {
  GenreModel model;
  model.labels = {"a", "b", "c"};
  // Outputs 0, 1, 1 before the softmax: b and c tie.
  model.layers = {
      layer({std::vector<float>(48, 0.0f), std::vector<float>(48, 0.0f),
             std::vector<float>(48, 0.0f)},
            {0.0f, 1.0f, 1.0f}, Activation::kSoftmax)};
  // All weights are 0, so the outputs equal the bias whatever the input.
  const Result<std::pair<std::string, float>> top = model.try_predict(ramp());
  ASSERT_TRUE(top.ok()) << top.error().message();
  // "b" wins over "c" because the first of equal maxima is taken.
  EXPECT_EQ(top.value().first, "b");
  // The expected probability is e / (1 + 2e) ≈ 0.4223.
  EXPECT_FLOAT_EQ(top.value().second,
                  static_cast<float>(softmax({0.0, 1.0, 1.0})[1]));
}

struct FaultCase {
  const char* what;
  GenreModel model;
  std::vector<float> input;
  const char* message;
};

GenreModel with_layers(std::vector<Layer> layers,
                       std::vector<std::string> labels = {"a", "b"}) {
  GenreModel model;
  model.labels = std::move(labels);
  model.layers = std::move(layers);
  return model;
}

TEST(GenreModelInference, RejectsUnusableNetworksAndOutputs) {
  const std::vector<float> row48(48, 0.01f);
  // A valid 48 → 2 relu layer, placed first so a fault in the next layer is reached.
  const Layer hidden = layer({row48, row48}, {0.0f, 0.0f}, Activation::kRelu);
  const Layer out2 =
      layer({{1.0f, 0.0f}, {0.0f, 1.0f}}, {0.0f, 0.0f}, Activation::kSoftmax);
  // The second row has 47 columns against 48 in the first.
  Rows ragged = {row48, std::vector<float>(47, 0.0f)};
  Rows with_nan = {row48, row48};
  with_nan[1][3] = kNaN;
  // Each case holds one fault. In "layer 1 in_dim" the hidden layer's 2 outputs meet rows of 3. In
  // "overflowing sum" 48 × 3e38 exceeds the float maximum of about 3.4e38. In the identity cases a
  // zero input leaves the outputs equal to the bias: 0.5 + 0.7 = 1.2 is not normalized, and −0.5
  // with 1.5 sums to 1 but has a negative entry.
  const FaultCase kCases[] = {
      {"no layers", with_layers({}), ramp(),
       "model has no usable inference layers"},
      {"no rows", with_layers({layer({}, {}, Activation::kSoftmax)}), ramp(),
       "model has no usable inference layers"},
      {"empty first row", with_layers({layer({{}}, {0.0f}, Activation::kRelu)}),
       ramp(), "model has no usable inference layers"},
      {"layer 1 in_dim",
       with_layers({hidden, layer({{1, 2, 3}, {1, 2, 3}}, {0, 0},
                                  Activation::kSoftmax)}),
       ramp(), "inference input length 2 does not match layer in_dim 3"},
      {"ragged row", with_layers({layer(ragged, {0, 0}, Activation::kSoftmax)}),
       ramp(), "inference input length 48 does not match layer in_dim 47"},
      {"bias length",
       with_layers({layer({row48, row48}, {0.0f}, Activation::kSoftmax)}),
       ramp(), "inference layer bias/output dimensions do not match"},
      {"NaN weight",
       with_layers({layer(with_nan, {0, 0}, Activation::kSoftmax)}), ramp(),
       "inference layer contains a non-finite parameter"},
      {"infinite bias",
       with_layers(
           {hidden, layer({{1, 0}, {0, 1}}, {0, kInf}, Activation::kSoftmax)}),
       ramp(), "inference layer contains a non-finite parameter"},
      {"overflowing sum",
       with_layers({layer({std::vector<float>(48, 3e38f), row48}, {0, 0},
                          Activation::kSoftmax)}),
       std::vector<float>(48, 1.0f),
       "inference produced a non-finite layer output"},
      {"empty softmax",
       with_layers({hidden, layer({}, {}, Activation::kSoftmax)}), ramp(),
       "softmax requires at least one value"},
      {"label count", with_layers({hidden, out2}, {"a", "b", "c"}), ramp(),
       "model probability/label dimensions do not match"},
      {"identity output not normalized",
       with_layers(
           {layer({row48, row48}, {0.5f, 0.7f}, Activation::kIdentity)}),
       std::vector<float>(48, 0.0f),
       "model probabilities are not finite and normalized"},
      {"identity output negative",
       with_layers(
           {layer({row48, row48}, {-0.5f, 1.5f}, Activation::kIdentity)}),
       std::vector<float>(48, 0.0f),
       "model probabilities are not finite and normalized"},
      {"empty output",
       with_layers({hidden, layer({}, {}, Activation::kIdentity)}, {}), ramp(),
       "model probabilities are not finite and normalized"},
  };
  for (const FaultCase& c : kCases) {
    const Result<std::pair<std::string, float>> top =
        c.model.try_predict(c.input);
    // Every fault must come back as an error result, never a prediction, and carry the "Genre
    // model error: " prefix.
    ASSERT_TRUE(top.is_error()) << c.what;
    EXPECT_EQ(top.error().message(),
              std::string("Genre model error: ") + c.message)
        << c.what;
  }
}

struct VersionCase {
  uint32_t version;
  std::string_view role;
  const char* message;  // null: accepted
};

TEST(GenreModel, EmbeddingVersionMustMatchTheBuild) {
  // The messages show the build's embedding version is 2. 4294967295, the largest uint32, is
  // printed in full, and the role names the kind of model.
  const VersionCase kCases[] = {
      {2, "genre", nullptr},
      {1, "genre",
       "Genre model error: genre model embedding_version 1 does not match "
       "this build's embedding version 2; re-export the model against the "
       "current embedding"},
      {4294967295u, "vocalness",
       "Genre model error: vocalness model embedding_version 4294967295 does "
       "not match this build's embedding version 2; re-export the model "
       "against the current embedding"},
  };
  for (const VersionCase& c : kCases) {
    GenreModel model;
    model.embedding_version = c.version;
    // The role only changes the wording of the message; acceptance depends on the version alone.
    const Status status = model.check_embedding_version(c.role);
    if (c.message == nullptr) {
      EXPECT_TRUE(status.ok()) << c.version;
    } else {
      ASSERT_TRUE(status.is_error()) << c.version;
      EXPECT_EQ(status.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace kivolt::models
