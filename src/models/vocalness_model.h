// VocalnessModel: a genre model with exactly two labels, one of them "vocal",
// whose output is read as the probability that a track has vocals.
//
// Thread safety: immutable once built and shared by reference count, like
// GenreModel; prediction keeps its scratch data local.
#pragma once

#include <cstddef>
#include <span>

#include "error/kivolt_error.h"
#include "models/genre_model.h"

namespace kivolt::models {

struct VocalnessModel {
  GenreModel network;
  size_t vocal_index = 0;  // position of the "vocal" label: 0 or 1

  // Accepts a loaded model whose id is non-blank (it names the model in
  // analysis provenance) and which has two labels, one equal to "vocal"
  // ignoring ASCII case (label 0 wins when both are). ModelError
  // "vocalness model: {reason}" otherwise.
  static Result<VocalnessModel> from_genre_model(GenreModel model);

  // The probability of "vocal" for `input` (normally the embedding), in
  // [0, 1]; errors as GenreModel::try_predict_probs.
  Result<float> try_predict_vocalness(std::span<const float> input) const;
};

}  // namespace kivolt::models
