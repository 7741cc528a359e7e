/*
 * Builds a GenreModel from a JSON model file. load reads the whole file as UTF-8 text and passes
 * it to parse_model. parse_model parses the JSON and checks, in order: format_version,
 * embedding_version, labels, and each layer's weights, bias and activation. It then checks the
 * shape rules that join layers, embedding and labels, and finally id. Each helper returns a
 * ModelError naming the failing key or layer, and the first failure ends the parse.
 */
#include "models/load.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "util/json.h"
#include "similarity/embedding_layout.h"
#include "util/utf8.h"

namespace kivolt::models {
namespace {

using json::Value;

KivoltError model_error(std::string text) {
  return KivoltError::model_error(std::move(text));
}

struct ActivationName {
  std::string_view name;
  Activation activation;
};

// Matched by exact, case-sensitive comparison in parse_activation, so "ReLU" is rejected.
constexpr ActivationName kActivationNames[] = {
    {"relu", Activation::kRelu},
    {"softmax", Activation::kSoftmax},
    {"identity", Activation::kIdentity},
};

Result<std::string> read_text_file(const std::string& path) {
  const auto failure = [&](std::string_view reason) {
    return model_error("could not read model file " + path + ": " +
                       std::string(reason));
  };
  // fopen would silently open a different file at the first NUL.
  if (path.find('\0') != std::string::npos) {
    return failure("file name contained an unexpected NUL byte");
  }
  // The unique_ptr closes the file on every return path below, including the read-error and UTF-8
  // failures.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(path.c_str(), "rb"), &std::fclose);
  // errno is read right after fopen fails, before any other call can overwrite it.
  if (!file) return failure(std::system_category().message(errno));
  std::string text;
  char buffer[1 << 16];
  size_t n;
  // Reads in 64 KiB chunks until fread returns 0, which happens at end of file or on a read error;
  // ferror below tells the two apart.
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, n);
  }
  if (std::ferror(file.get())) {
    return failure(std::system_category().message(errno));
  }
  if (!is_valid_utf8(text)) {
    return failure("stream did not contain valid UTF-8");
  }
  return text;
}

// The value as an integer in 0..4294967295; none for anything else.
std::optional<uint32_t> as_u32(const Value* value) {
  // The range test is negated so that a NaN, which fails every comparison, is also rejected. The
  // trunc test then rejects fractions, so 3 and 3e0 pass but 3.5 and -1 do not.
  const double* n = value == nullptr ? nullptr : value->number();
  if (n == nullptr || !(*n >= 0.0 && *n <= 4294967295.0) ||
      std::trunc(*n) != *n) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(*n);
}

// The items as float32 when every one is a number that stays finite once
// narrowed (1e39 is a finite double but an infinite float).
std::optional<std::vector<float>> finite_floats(const Value::Array& items) {
  std::vector<float> out;
  out.reserve(items.size());
  for (const Value& item : items) {
    const double* n = item.number();
    // An empty array yields an empty vector; callers reject that wherever a length is required.
    if (n == nullptr) return std::nullopt;
    const auto f = static_cast<float>(*n);
    if (!std::isfinite(*n) || !std::isfinite(f)) return std::nullopt;
    out.push_back(f);
  }
  return out;
}

Result<std::vector<std::vector<float>>> parse_weights(const Value& layer,
                                                      const std::string& name) {
  const Value* weights = layer.Lookup("weights");
  if (weights == nullptr) return model_error(name + " missing `weights`");
  const Value::Array* rows = weights->array();
  if (rows == nullptr) return model_error(name + " `weights` must be an array");
  // Rejecting an empty array here means every parsed layer has at least one row, and the row check
  // below makes in_dim at least 1.
  if (rows->empty()) return model_error(name + " `weights` must be non-empty");
  std::vector<std::vector<float>> out;
  for (size_t r = 0; r < rows->size(); ++r) {
    const std::string row_name = name + " weights row " + std::to_string(r);
    const Value::Array* cols = (*rows)[r].array();
    if (cols == nullptr) return model_error(row_name + " must be an array");
    if (cols->empty()) return model_error(row_name + " must be non-empty");
    // Row 0 fixes in_dim. For example, rows of 3 and then 2 numbers fail with "row 1 has 2 cols,
    // expected 3".
    if (r > 0 && cols->size() != out[0].size()) {
      return model_error(name + " weight rows are ragged: row " +
                         std::to_string(r) + " has " +
                         std::to_string(cols->size()) + " cols, expected " +
                         std::to_string(out[0].size()));
    }
    std::optional<std::vector<float>> row = finite_floats(*cols);
    if (!row) return model_error(name + " weights must be finite numbers");
    out.push_back(std::move(*row));
  }
  return out;
}

Result<std::vector<float>> parse_bias(const Value& layer,
                                      const std::string& name, size_t out_dim) {
  const Value* bias = layer.Lookup("bias");
  if (bias == nullptr) return model_error(name + " missing `bias`");
  const Value::Array* items = bias->array();
  if (items == nullptr) return model_error(name + " `bias` must be an array");
  std::optional<std::vector<float>> out = finite_floats(*items);
  if (!out) return model_error(name + " bias must be finite numbers");
  // out_dim comes from the already parsed weights, so a layer with three weight rows needs exactly
  // three bias values.
  if (out->size() != out_dim) {
    return model_error(name + " bias length " + std::to_string(out->size()) +
                       " must equal out_dim " + std::to_string(out_dim) +
                       " (number of weight rows)");
  }
  return std::move(*out);
}

Result<Activation> parse_activation(const Value& layer,
                                    const std::string& name) {
  const Value* value = layer.Lookup("activation");
  const std::string* text = value == nullptr ? nullptr : value->string();
  if (text == nullptr) {
    return model_error(name +
                       " missing/invalid `activation` (expected string)");
  }
  for (const ActivationName& entry : kActivationNames) {
    if (*text == entry.name) return entry.activation;
  }
  return model_error(name + " unsupported activation '" + *text +
                     "' (use relu/softmax/identity)");
}

Result<Layer> parse_layer(const Value& value, size_t index) {
  const std::string name = "layer " + std::to_string(index);
  if (value.object() == nullptr)
    return model_error(name + " must be an object");
  Layer layer;
  // Weights are parsed before bias because parse_bias needs out_dim, the number of weight rows.
  KV_ASSIGN_OR_RETURN(layer.weights, parse_weights(value, name));
  KV_ASSIGN_OR_RETURN(layer.bias, parse_bias(value, name, layer.out_dim()));
  KV_ASSIGN_OR_RETURN(layer.activation, parse_activation(value, name));
  return layer;
}

Result<std::vector<std::string>> parse_labels(const Value& root) {
  const Value* labels = root.Lookup("labels");
  if (labels == nullptr) return model_error("missing `labels`");
  const Value::Array* items = labels->array();
  if (items == nullptr) return model_error("`labels` must be an array");
  // Duplicate labels are accepted; only each entry's type and a non-empty list are checked.
  std::vector<std::string> out;
  for (const Value& item : *items) {
    const std::string* label = item.string();
    if (label == nullptr) {
      return model_error("every `labels` entry must be a string");
    }
    out.push_back(*label);
  }
  if (out.empty()) return model_error("`labels` must be non-empty");
  return out;
}

Result<std::vector<Layer>> parse_layers(const Value& root) {
  const Value* layers = root.Lookup("layers");
  if (layers == nullptr) return model_error("missing `layers`");
  const Value::Array* items = layers->array();
  if (items == nullptr) return model_error("`layers` must be an array");
  if (items->empty()) return model_error("`layers` must be non-empty");
  std::vector<Layer> out;
  for (size_t i = 0; i < items->size(); ++i) {
    // Each layer receives its index, so errors read "layer 2 missing `bias`" and similar.
    KV_ASSIGN_OR_RETURN(Layer layer, parse_layer((*items)[i], i));
    out.push_back(std::move(layer));
  }
  return out;
}

// The shape rules that tie the layers to each other, the embedding and the
// labels.
Status check_topology(const std::vector<Layer>& layers, size_t label_count) {
  // layers[0] is indexed without a check because parse_layers rejects an empty layer list before
  // this runs.
  if (layers[0].in_dim() != kEmbeddingDim) {
    return model_error("first layer in_dim " +
                       std::to_string(layers[0].in_dim()) +
                       " must equal the embedding dimensionality " +
                       std::to_string(kEmbeddingDim));
  }
  // Layers of shapes 48→16, 16→8 and 8→2 chain correctly. A second layer taking 12 values after a
  // first layer with 16 outputs fails with "layer 0 out_dim 16 does not match layer 1 in_dim 12".
  for (size_t l = 1; l < layers.size(); ++l) {
    if (layers[l].in_dim() != layers[l - 1].out_dim()) {
      return model_error("layer " + std::to_string(l - 1) + " out_dim " +
                         std::to_string(layers[l - 1].out_dim()) +
                         " does not match layer " + std::to_string(l) +
                         " in_dim " + std::to_string(layers[l].in_dim()));
    }
  }
  const Layer& last = layers.back();
  // Requiring softmax last lets try_predict_probs treat the final output as a probability
  // distribution over the labels.
  if (last.activation != Activation::kSoftmax) {
    return model_error("last layer activation must be `softmax`");
  }
  if (last.out_dim() != label_count) {
    return model_error("last layer out_dim " + std::to_string(last.out_dim()) +
                       " must equal labels.len() " +
                       std::to_string(label_count));
  }
  return ok_status();
}

Result<std::optional<std::string>> parse_id(const Value& root) {
  const Value* id = root.Lookup("id");
  // An absent or null id yields an empty optional; an empty string is still accepted here.
  if (id == nullptr || id->is_null()) return std::optional<std::string>();
  if (const std::string* text = id->string()) {
    return std::optional<std::string>(*text);
  }
  return model_error("`id` must be a string when present");
}

}  // namespace

// Reading errors carry the path; a file that reads cleanly reports parse_model's errors unchanged.
Result<GenreModel> load(const std::string& path) {
  KV_ASSIGN_OR_RETURN(const std::string text, read_text_file(path));
  return parse_model(text);
}

Result<GenreModel> parse_model(std::string_view text) {
  std::string json_error;
  // An empty optional signals a parse failure, and json_error supplies the reason placed in the
  // message.
  const std::optional<Value> root = json::Parser::parse(text, json_error);
  if (!root) return model_error("invalid model JSON: " + json_error);
  if (root->object() == nullptr) {
    return model_error("model root must be a JSON object");
  }
  const std::optional<uint32_t> format = as_u32(root->Lookup("format_version"));
  if (!format) {
    return model_error("missing/invalid `format_version` (expected integer)");
  }
  // Only the exact version passes, so both older and newer files are rejected with both numbers in
  // the message.
  if (*format != kModelFormatVersion) {
    return model_error("unsupported model format_version " +
                       std::to_string(*format) +
                       "; this build understands version " +
                       std::to_string(kModelFormatVersion));
  }
  GenreModel model;
  const std::optional<uint32_t> embedding_version =
      as_u32(root->Lookup("embedding_version"));
  if (!embedding_version) {
    return model_error(
        "missing/invalid `embedding_version` (expected integer)");
  }
  // Any u32 is stored here; the comparison with this build's embedding version is left to
  // check_embedding_version at analysis time.
  model.embedding_version = *embedding_version;
  KV_ASSIGN_OR_RETURN(model.labels, parse_labels(*root));
  KV_ASSIGN_OR_RETURN(model.layers, parse_layers(*root));
  // Shapes are checked only after all layers parse, so a malformed layer is reported before any
  // shape mismatch.
  KV_TRY(check_topology(model.layers, model.labels.size()));
  // id is read last, so an invalid id surfaces only in an otherwise valid file.
  KV_ASSIGN_OR_RETURN(model.id, parse_id(*root));
  return model;
}

}  // namespace kivolt::models
