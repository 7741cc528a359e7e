// Test helpers for model files: texts built from a few parameters, and a
// scratch directory to write them to.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kivolt::models::testing {

// A varied but deterministic weight in [-0.05, 0.05].
inline double weight_at(size_t r, size_t c) {
  return static_cast<double>((r * 7 + c * 3) % 11) * 0.01 - 0.05;
}

// The concatenation of `parts`. Appending avoids chains of operator+ on
// which GCC 12 warns falsely (-Wrestrict).
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string text;
  (text.append(std::string_view(parts)), ...);
  return text;
}

// "[a,b,...]" of JSON texts.
inline std::string json_array(std::initializer_list<std::string> items) {
  std::string text = "[";
  for (const std::string& item : items) {
    if (text.size() > 1) text += ',';
    text += item;
  }
  text += ']';
  return text;
}

// {"weights": out_dim rows of in_dim, "bias": out_dim times 0.1,
// "activation"}.
inline std::string layer_text(size_t out_dim, size_t in_dim,
                              std::string_view activation) {
  std::string weights = "[";
  std::string bias = "[";
  for (size_t r = 0; r < out_dim; ++r) {
    weights += r ? ",[" : "[";
    for (size_t c = 0; c < in_dim; ++c) {
      if (c) weights += ',';
      weights += std::to_string(weight_at(r, c));
    }
    weights += ']';
    bias += r ? ",0.1" : "0.1";
  }
  return cat(R"({"weights":)", weights, R"(],"bias":)", bias,
             R"(],"activation":")", activation, R"("})");
}

// 48 -> 4 (relu) -> 2 (softmax).
inline std::string default_layers() {
  return json_array({layer_text(4, 48, "relu"), layer_text(2, 4, "softmax")});
}

inline constexpr std::string_view kDefaultHead =
    R"("format_version":1,"embedding_version":2,"id":"genre-v1")";

// A model file: `head` (the members before labels), then labels and layers.
inline std::string model_text(std::string_view labels = R"(["rock","jazz"])",
                              const std::string& layers = default_layers(),
                              std::string_view head = kDefaultHead) {
  return cat("{", head, R"(,"labels":)", labels, R"(,"layers":)", layers, "}");
}

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kivolt-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes `bytes` to the file `name` and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kivolt::models::testing
