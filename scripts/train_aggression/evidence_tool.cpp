// Prints the aggression evidence of audio files and the rank model's
// features of it, one JSON line per file: {"path": ..., "evidence": [E0,
// ..., E33], "features": [x0, ..., x38]} or {"path": ..., "error": ...}.
// The training of the shipped aggression models reads its corpus through it,
// so that the models see exactly the evidence the module computes.
#include <cstdio>
#include <string>
#include <utility>

#include "analyze/aggression_analysis.h"
#include "core/audio/load.h"

namespace {

template <typename Values>
void print_json_numbers(const char* key, const Values& values) {
  std::printf(", \"%s\": [", key);
  for (size_t k = 0; k < values.size(); ++k) {
    std::printf(k ? ", %.9g" : "%.9g", values[k]);
  }
  std::printf("]");
}

void print_json_text(const std::string& text) {
  std::putchar('"');
  for (const char c : text) {
    if (c == '"' || c == '\\') std::putchar('\\');
    if (static_cast<unsigned char>(c) < 0x20) {
      std::printf("\\u%04x", c);
      continue;
    }
    std::putchar(c);
  }
  std::putchar('"');
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    std::printf("{\"path\": ");
    print_json_text(path);
    kivolt::Result<kivolt::LoadedSignal> loaded =
        kivolt::load(path, kivolt::kAggressionSampleRate, true, 0.0f, 0.0f);
    const kivolt::Result<kivolt::AggressionEvidence> evidence =
        loaded.ok()
            ? kivolt::canonical_aggression_evidence(loaded.value().samples)
            : kivolt::Result<kivolt::AggressionEvidence>(
                  std::move(loaded).failure());
    if (!evidence.ok()) {
      std::printf(", \"error\": ");
      print_json_text(evidence.is_error() ? evidence.error().message()
                                          : evidence.fault().message);
    } else {
      print_json_numbers("evidence", evidence.value());
      print_json_numbers("features", kivolt::rank_features(evidence.value()));
    }
    std::printf("}\n");
  }
  return 0;
}
