// Mutated-input tests of model loading: every damaged file must be refused
// with a ModelError (or, for a harmless mutation, load), never crash.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "models/load.h"
#include "model_files.h"

namespace kivolt::models {
namespace {

// A realistic model: id, labels, a relu hidden layer and the softmax output.
std::string sample_model() {
  return testing::model_text(R"(["rock","jazz"])", testing::default_layers(),
                             R"("format_version":1,"embedding_version":2,)"
                             R"("id":"genre-\u00e9-v1")");
}

void expect_model_error(const Failure& failure) {
  const auto* error = std::get_if<KivoltError>(&failure.v);
  ASSERT_NE(error, nullptr) << std::get<InternalFault>(failure.v).message;
  EXPECT_EQ(error->kind(), ErrorKind::kModelError);
}

// A mutation may leave a loadable model (a changed weight, say); that model
// must then predict or fail cleanly too.
void expect_model_error_or_usable_model(std::string_view text) {
  Result<GenreModel> model = parse_model(text);
  if (!model.ok()) return expect_model_error(std::move(model).failure());
  const std::vector<float> input(48, 0.5f);
  Result<std::pair<std::string, float>> top = model.value().try_predict(input);
  if (!top.ok()) expect_model_error(std::move(top).failure());
}

TEST(LoadModelFuzz, EveryTruncationIsRefused) {
  const std::string text = sample_model();
  ASSERT_TRUE(parse_model(text).ok());
  for (size_t n = 0; n < text.size(); ++n) {
    const Result<GenreModel> model = parse_model(text.substr(0, n));
    ASSERT_TRUE(model.is_error()) << "prefix of " << n << " bytes";
    EXPECT_EQ(model.error().kind(), ErrorKind::kModelError);
    EXPECT_TRUE(model.error().message().starts_with(
        "Genre model error: invalid model JSON: "))
        << model.error().message();
  }
}

TEST(LoadModelFuzz, TruncatedFilesAreRefusedThroughLoad) {
  const std::string text = sample_model();
  testing::ScratchDir dir;
  // Cuts inside the id's two-byte character too, so the file is not UTF-8.
  const size_t id_char = text.find("\\u00e9");
  for (size_t n :
       {size_t{0}, size_t{1}, id_char, text.size() / 2, text.size() - 1}) {
    const Result<GenreModel> model =
        load(dir.write("cut.json", text.substr(0, n)));
    ASSERT_TRUE(model.is_error()) << n;
    EXPECT_EQ(model.error().kind(), ErrorKind::kModelError);
  }
}

TEST(LoadModelFuzz, RandomByteMutationsNeverCrash) {
  const std::string text = sample_model();
  const std::string kAlphabet = "{}[]\",:-+.eE0123456789 tfnul\\\x01\xC3\xFF";
  std::mt19937 rng(20240607);
  for (int trial = 0; trial < 5000; ++trial) {
    std::string mutated = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % mutated.size();
      const char c = kAlphabet[rng() % kAlphabet.size()];
      switch (rng() % 3) {
        case 0:
          mutated[at] = c;
          break;
        case 1:
          mutated.insert(mutated.begin() + static_cast<ptrdiff_t>(at), c);
          break;
        default:
          mutated.erase(at, 1 + rng() % 8);
          break;
      }
      if (mutated.empty()) mutated.push_back('{');
    }
    expect_model_error_or_usable_model(mutated);
  }
}

}  // namespace
}  // namespace kivolt::models
