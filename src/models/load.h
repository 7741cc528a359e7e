// Loading of genre and vocalness model files. A model file is a UTF-8 JSON
// object (case-sensitive keys; unknown keys ignored; of a repeated key the
// first counts):
//
//   format_version     integer, must be kModelFormatVersion
//   embedding_version  integer 0..4294967295 (checked later, at analysis)
//   id                 string or null, optional
//   labels             non-empty array of strings, in output order
//   layers             non-empty array of {weights, bias, activation}:
//                      weights out_dim rows of in_dim numbers, bias out_dim
//                      numbers (all finite as float32), activation "relu",
//                      "softmax" or "identity"
//
// An integer is a number without fractional part (1.0 and 1e0 count as 1).
// The first layer takes the 48-value embedding, each layer takes the previous
// layer's output, and the last is a softmax with one output per label.
//
// Thread safety: reentrant; nothing is cached between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error/kivolt_error.h"
#include "models/genre_model.h"

namespace kivolt::models {

// The model file format version this build understands.
inline constexpr uint32_t kModelFormatVersion = 1;

// Reads the file at `path` as UTF-8 text and builds the model as
// parse_model does. ModelError "could not read model file {path}: {reason}"
// when the file cannot be read or is not UTF-8, else parse_model's errors.
Result<GenreModel> load(const std::string& path);

// Parses and validates the text of a model file; ModelError carrying the
// first failed check's message ("invalid model JSON: ..." for a text that is
// not one JSON value).
Result<GenreModel> parse_model(std::string_view text);

}  // namespace kivolt::models
