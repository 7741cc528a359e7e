#include "vocal_model/vocalness_model.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "util/ascii.h"
#include "util/utf8.h"

namespace kivolt::genre {
namespace {

// The code points with the Unicode White_Space property, ranges inclusive.
constexpr std::pair<char32_t, char32_t> kWhiteSpace[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
};

bool is_white_space(char32_t c) {
  return std::any_of(
      std::begin(kWhiteSpace), std::end(kWhiteSpace),
      [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// Whether `text` (UTF-8) is empty once white space is trimmed from its ends,
// i.e. holds nothing but white space. Bytes that are not valid UTF-8 count
// as content.
bool is_blank(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 0;
    if (check_utf8_char(text, pos, length) != Utf8Status::kValid) return false;
    char32_t c = static_cast<unsigned char>(text[pos]);
    if (length > 1) {
      c &= 0x7F >> length;  // the lead byte's payload bits
      for (size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
      }
    }
    if (!is_white_space(c)) return false;
    pos += length;
  }
  return true;
}

KivoltError rejected(std::string_view reason) {
  return KivoltError::model_error("vocalness model: " + std::string(reason));
}

}  // namespace

Result<VocalnessModel> VocalnessModel::from_genre_model(GenreModel model) {
  if (!model.id || is_blank(*model.id)) {
    return rejected(
        "`id` is required (non-empty) — it identifies the model in "
        "analysis provenance");
  }
  if (model.labels.size() != 2) {
    return rejected("exactly two labels required (vocal + instrumental)");
  }
  VocalnessModel vocalness;
  if (ascii_iequals(model.labels[0], "vocal")) {
    vocalness.vocal_index = 0;
  } else if (ascii_iequals(model.labels[1], "vocal")) {
    vocalness.vocal_index = 1;
  } else {
    return rejected("one label must be \"vocal\"");
  }
  static_cast<GenreModel&>(vocalness) = std::move(model);
  return vocalness;
}

Result<float> VocalnessModel::try_predict_vocalness(
    std::span<const float> input) const {
  KV_ASSIGN_OR_RETURN(const std::vector<float> probs, try_predict_probs(input));
  // try_predict_probs already guarantees finite values within [0, 1].
  if (vocal_index >= probs.size()) {
    return KivoltError::model_error("vocalness output is missing");
  }
  return probs[vocal_index];
}

}  // namespace kivolt::genre
