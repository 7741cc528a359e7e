/*
 * Runs a GenreModel forward in float32 and checks its output. try_predict_probs copies the input
 * into a zero-filled vector of the first layer's width. It then passes that vector through
 * apply_layer once per layer; each call checks shapes and parameters before replacing the vector
 * with the activated output. The result must match the label count and form a probability
 * distribution. try_predict then picks its largest entry.
 */
#include "models/genre_model.h"

#include <algorithm>
#include <cmath>

#include "similarity/embedding_layout.h"

namespace kivolt::models {
namespace {

// Largest tolerated distance of a probability sum from 1.
constexpr float kNormalizationTolerance = 1e-4f;

bool all_finite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(),
                     [](float v) { return std::isfinite(v); });
}

// Finite, within [0, 1], and summing to 1 within the tolerance.
bool is_distribution(std::span<const float> p) {
  float sum = 0.0f;
  for (float v : p) {
    if (!std::isfinite(v) || v < 0.0f || v > 1.0f) return false;
    sum += v;
  }
  // Rounding in the division can leave the sum slightly off 1; the tolerance admits that but
  // rejects outputs that are clearly not normalized.
  return std::fabs(sum - 1.0f) <= kNormalizationTolerance;
}

Status softmax(std::vector<float>& y) {
  if (y.empty()) {
    return KivoltError::model_error("softmax requires at least one value");
  }
  if (!all_finite(y)) {
    return KivoltError::model_error("softmax logits must be finite");
  }
  // Subtracting the maximum keeps every exponent at or below 0, so no exp call overflows. Logits
  // {1000, 999} become exp(0)=1 and exp(-1)≈0.368, summing to about 1.368, whereas exp(1000) is
  // infinite in float.
  const float m = *std::max_element(y.begin(), y.end());
  float s = 0.0f;
  for (float& v : y) {
    v = std::exp(v - m);
    s += v;
  }
  if (!std::isfinite(s) || !(s > 0.0f)) {
    return KivoltError::model_error(
        "softmax normalization is not finite and positive");
  }
  for (float& v : y) v /= s;
  if (!is_distribution(y)) {
    return KivoltError::model_error(
        "softmax probabilities are not finite and normalized");
  }
  return ok_status();
}

// Replaces `x` by the layer's activated output.
Status apply_layer(const Layer& layer, std::vector<float>& x) {
  // Every row is checked, not only the first, because a hand-built Layer may hold rows of
  // differing lengths that in_dim would not reveal.
  for (const std::vector<float>& row : layer.weights) {
    if (row.size() != x.size()) {
      return KivoltError::model_error(
          "inference input length " + std::to_string(x.size()) +
          " does not match layer in_dim " + std::to_string(row.size()));
    }
  }
  if (layer.bias.size() != layer.weights.size()) {
    return KivoltError::model_error(
        "inference layer bias/output dimensions do not match");
  }
  const bool finite_weights = std::all_of(
      layer.weights.begin(), layer.weights.end(),
      [](const std::vector<float>& row) { return all_finite(row); });
  if (!finite_weights || !all_finite(layer.bias)) {
    return KivoltError::model_error(
        "inference layer contains a non-finite parameter");
  }
  // Writing into a fresh vector keeps x intact while it is still being read; x is replaced only
  // after every check has passed.
  std::vector<float> y(layer.out_dim());
  for (size_t r = 0; r < y.size(); ++r) {
    float acc = layer.bias[r];
    for (size_t c = 0; c < x.size(); ++c) acc += layer.weights[r][c] * x[c];
    y[r] = acc;
  }
  // Finite parameters and inputs can still overflow float in the accumulated sum, so the output is
  // checked again.
  if (!all_finite(y)) {
    return KivoltError::model_error(
        "inference produced a non-finite layer output");
  }
  switch (layer.activation) {
    case Activation::kRelu:
      for (float& v : y) v = std::max(v, 0.0f);
      break;
    case Activation::kSoftmax:
      KV_TRY(softmax(y));
      break;
    case Activation::kIdentity:
      break;
  }
  x = std::move(y);
  return ok_status();
}

}  // namespace

Result<std::vector<float>> GenreModel::try_predict_probs(
    std::span<const float> input) const {
  if (layers.empty() || layers[0].in_dim() == 0) {
    return KivoltError::model_error("model has no usable inference layers");
  }
  // With in_dim 48, a 47-value input leaves x[47] at 0, and a NaN at index 3 leaves x[3] at 0.
  std::vector<float> x(layers[0].in_dim(), 0.0f);
  for (size_t i = 0; i < std::min(x.size(), input.size()); ++i) {
    if (std::isfinite(input[i])) x[i] = input[i];
  }
  for (const Layer& layer : layers) KV_TRY(apply_layer(layer, x));
  if (x.size() != labels.size()) {
    return KivoltError::model_error(
        "model probability/label dimensions do not match");
  }
  if (x.empty() || !is_distribution(x)) {
    return KivoltError::model_error(
        "model probabilities are not finite and normalized");
  }
  return x;
}

Result<std::pair<std::string, float>> GenreModel::try_predict(
    std::span<const float> input) const {
  KV_ASSIGN_OR_RETURN(const std::vector<float> probs, try_predict_probs(input));
  // try_predict_probs never yields an empty distribution, and max_element
  // keeps the first of equal values.
  const size_t best = static_cast<size_t>(
      std::max_element(probs.begin(), probs.end()) - probs.begin());
  return std::pair{labels[best], probs[best]};
}

Status GenreModel::check_embedding_version(std::string_view role) const {
  // Only exact equality passes, so both older and newer versions are rejected with a message
  // naming both numbers.
  if (embedding_version == kEmbeddingVersion) return ok_status();
  return KivoltError::model_error(
      std::string(role) + " model embedding_version " +
      std::to_string(embedding_version) +
      " does not match this build's embedding version " +
      std::to_string(kEmbeddingVersion) +
      "; re-export the model against the current embedding");
}

}  // namespace kivolt::models
