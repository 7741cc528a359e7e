/*
 * Wraps a validated GenreModel as a vocal/instrumental classifier. from_genre_model checks the id
 * and labels and records which output holds the vocal probability; try_predict_vocalness runs the
 * network and returns that one output.
 */
#include "models/vocalness_model.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "util/ascii.h"
#include "util/utf8.h"

namespace kivolt::models {
namespace {

KivoltError rejected(std::string_view reason) {
  return KivoltError::model_error("vocalness model: " + std::string(reason));
}

}  // namespace

Result<VocalnessModel> VocalnessModel::from_genre_model(GenreModel model) {
  if (!model.id || trim_white_space(*model.id).empty()) {
    return rejected(
        "`id` is required (non-empty) — it identifies the model in "
        "analysis provenance");
  }
  if (model.labels.size() != 2) {
    return rejected("exactly two labels required (vocal + instrumental)");
  }
  VocalnessModel vocalness;
  // Compared without regard to ASCII case; label 0 wins when both labels say vocal, and the other
  // label may be any string.
  if (ascii_iequals(model.labels[0], "vocal")) {
    vocalness.vocal_index = 0;
  } else if (ascii_iequals(model.labels[1], "vocal")) {
    vocalness.vocal_index = 1;
  } else {
    return rejected("one label must be \"vocal\"");
  }
  vocalness.network = std::move(model);
  return vocalness;
}

Result<float> VocalnessModel::try_predict_vocalness(
    std::span<const float> input) const {
  KV_ASSIGN_OR_RETURN(const std::vector<float> probs, network.try_predict_probs(input));
  // try_predict_probs already guarantees finite values within [0, 1].
  if (vocal_index >= probs.size()) {
    return KivoltError::model_error("vocalness output is missing");
  }
  return probs[vocal_index];
}

}  // namespace kivolt::models
