// Analysis windows: the generators (general cosine, triangle, Tukey, Kaiser,
// Gaussian) and get_window, which picks one by name.
//
// All coefficients are float32 and computed in float32. Every generator gives
// an empty window for n = 0 and [1] for n = 1.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// A window by name, e.g. "hann" (ASCII case-insensitive).
struct NamedWindow {
  std::string name;
};

// A window given by its coefficients.
struct ExplicitWindow {
  std::vector<float> coefficients;
};

// "tukey" (alpha), "kaiser" (beta) or "gaussian" (relative width) with its
// parameter.
struct ParameterizedWindow {
  std::string name;
  float parameter;
};

using WindowSpec =
    std::variant<NamedWindow, ExplicitWindow, ParameterizedWindow>;

// n coefficients of `spec`; periodic where the shape has both forms.
// Errors: InvalidParameter "window" for an unknown name; ShapeMismatch
// (expected n) for explicit coefficients of another length.
Result<std::vector<float>> get_window(const WindowSpec& spec, size_t n);

// sum_k (-1)^k a_k cos(2 pi k i / d) with d = n (periodic) or n - 1
// (symmetric); a = `coefficients`.
std::vector<float> general_cosine(size_t n, std::span<const float> coefficients,
                                  bool periodic);

// Kaiser window with shape parameter beta, via the power series of I0.
std::vector<float> kaiser(size_t n, float beta);

// Tukey (tapered cosine) window; alpha is clamped to [0, 1] (0 = rectangular).
std::vector<float> tukey(size_t n, float alpha);

// Gaussian centred at n/2 with standard deviation width * n/2 samples.
std::vector<float> gaussian(size_t n, float width);

}  // namespace kivolt
