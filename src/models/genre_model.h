// GenreModel: a small dense neural network, supplied by the user as a JSON
// file (see models/load.h), that maps a track embedding to one probability per
// label. Layers are applied in order; the last one is a softmax.
//
// Thread safety: a loaded model is immutable and shared by reference count;
// inference keeps all scratch data local, so any number of threads may
// evaluate the same model at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt::models {

enum class Activation : uint8_t { kRelu, kSoftmax, kIdentity };

// One dense layer: y = activation(weights · x + bias).
struct Layer {
  std::vector<std::vector<float>> weights;  // out_dim rows of in_dim values
  std::vector<float> bias;                  // out_dim values
  Activation activation = Activation::kIdentity;

  // The length of the first weight row (0 without rows).
  size_t in_dim() const { return weights.empty() ? 0 : weights[0].size(); }
  size_t out_dim() const { return weights.size(); }
};

struct GenreModel {
  std::optional<std::string> id;    // names the model in analysis provenance
  std::vector<std::string> labels;  // class names in output order
  std::vector<Layer> layers;
  uint32_t embedding_version = 0;  // embedding layout the model was trained on

  // One probability per label, in label order, computed in float32 from
  // `input` (normally the 48-value embedding). Non-finite inputs count as 0;
  // a shorter input is padded with 0 and a longer one cut to the first
  // layer's in_dim. ModelError when the network is unusable or its output is
  // not a probability distribution.
  Result<std::vector<float>> try_predict_probs(
      std::span<const float> input) const;

  // The most probable label and its probability; the lowest index wins ties.
  // Errors as try_predict_probs.
  Result<std::pair<std::string, float>> try_predict(
      std::span<const float> input) const;

  // ModelError unless the model was exported for this build's embedding
  // version. `role` ("genre" or "vocalness") opens the message.
  Status check_embedding_version(std::string_view role) const;
};

}  // namespace kivolt::models
