// Prints a digest of what the library's vector kernels compute: complete
// analysis records of a few signals in every mode, and the constant-Q
// transform and its inverse, PCEN and YIN results, whose kernels the
// records do not reach. Run on
// processors of different vector widths (or emulations of them), the
// digests must be equal: every per-processor version of a kernel computes
// the same bits.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "analyze/pipeline.h"
#include "analyze/record_fields.h"
#include "core/cqt/icqt.h"
#include "core/cqt/vqt.h"
#include "core/phase/pcen.h"
#include "core/pitch/yin.h"

namespace kivolt {
namespace {

// FNV-1a over the bytes of every value, in order.
class Digest {
 public:
  // Each byte is XORed into the hash and the result multiplied by the 64-bit FNV prime, so the
  // digest depends on byte order as well as content.
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  }

  template <typename T>
  void add(const T& value) {
    // Chosen by type at compile time: numbers and enums enter as their raw bytes, so equal digests
    // mean bit-identical floats, signed zeros and NaN patterns included.
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
      bytes(&value, sizeof value);
    } else if constexpr (std::is_same_v<T, std::string>) {
      // The length goes first, so the same bytes split differently between adjacent strings or
      // containers, such as "ab","c" against "a","bc", hash differently.
      add(value.size());
      bytes(value.data(), value.size());
    } else if constexpr (requires { value.has_value(); *value; }) {
      // Optionals add a presence flag, then the value only when one is present.
      add(value.has_value());
      if (value) add(*value);
    } else if constexpr (requires { value.begin(); value.size(); }) {
      add(value.size());
      for (const auto& item : value) add(item);
    } else if constexpr (requires { std::tuple_size<T>::value; }) {
      // Tuples and pairs add their parts in order.
      std::apply([this](const auto&... parts) { (add(parts), ...); }, value);
    } else if constexpr (std::is_same_v<T, ChordEvent>) {
      add(value.label);
      add(value.start_sec);
      add(value.end_sec);
    } else if constexpr (std::is_same_v<T, SegmentEvent>) {
      add(value.start_sec);
      add(value.end_sec);
      add(value.energy);
    } else if constexpr (std::is_same_v<T, std::complex<float>>) {
      add(value.real());
      add(value.imag());
    } else {
      // The condition depends on T, so it fails only when this branch is instantiated, making an
      // unhandled record field type a compile error.
      static_assert(sizeof(T) == 0, "a record field the digest cannot read");
    }
  }

  // The record visitor of record_fields.h.
  template <typename T>
  void field(const char*, const T& member) { add(member); }
  // For counts only the number of items enters the digest; grouped adds only the member, and tags
  // add nothing.
  template <typename T>
  void count(const char*, const T& items) { add(items.size()); }
  void mode(const char*, AnalysisMode m) { add(m); }
  template <typename T, typename G>
  void grouped(const char*, const T& member, const G&, bool) { add(member); }
  template <typename T>
  void fingerprint(const char*, const T& words) { add(words); }
  template <typename T>
  void tags(const char*, const T&) {}

  uint64_t value() const { return hash_; }

 private:
  // The FNV-1a 64-bit offset basis, the hash before any byte.
  uint64_t hash_ = 14695981039346656037ull;
};

constexpr uint32_t kRate = 22050;

// Two seconds of a chord over clicks, a sweep with noise, and a quiet tone
// with a silent head (subnormal-range values in its spectra).
std::vector<std::vector<float>> signals() {
  const size_t n = 2 * kRate;
  std::vector<std::vector<float>> out(3, std::vector<float>(n));
  uint32_t noise = 12345;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The click adds 0.5 during the first 300 samples of each 11025-sample half second.
    out[0][i] = 0.2f * (std::sin(2.0f * 3.14159265f * 220.0f * t) +
                        std::sin(2.0f * 3.14159265f * 277.18f * t) +
                        std::sin(2.0f * 3.14159265f * 329.63f * t)) +
                (i % 11025 < 300 ? 0.5f : 0.0f);
    // A linear congruential step from the fixed seed 12345, so the noise is the same on every run;
    // its top 24 bits divided by 2^24 lie in [0, 1), shifted to [-0.5, 0.5).
    noise = noise * 1664525u + 1013904223u;
    out[1][i] = 0.3f * std::sin(2.0f * 3.14159265f * (100.0f + 800.0f * t) * t) +
                0.05f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
    // Silent for the first half second (11025 samples), then a 440 Hz tone at amplitude 1e-3.
    out[2][i] = i < kRate / 2 ? 0.0f : 1e-3f * std::sin(2.0f * 3.14159265f * 440.0f * t);
  }
  return out;
}

template <typename T>
const T& ok(const Result<T>& result, const char* what) {
  // Any failure prints what failed and exits with status 1, so no digest is printed for an error.
  if (!result.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().message().c_str());
    std::exit(1);
  }
  return result.value();
}

int run() {
  const AnalysisMode modes[] = {AnalysisMode::kCompact, AnalysisMode::kPlaylist,
                                AnalysisMode::kFull};
  int index = 0;
  for (const std::vector<float>& y : signals()) {
    for (AnalysisMode mode : modes) {
      AnalysisConfig config;
      config.mode = mode;
      // Only the full mode asks for the optional features, so their kernels enter that mode's
      // record.
      if (mode == AnalysisMode::kFull) {
        config.features.emplace(std::set<std::string>{
            "aggression", "beatgrid", "key_candidates", "mood", "structure",
            "fingerprint", "loudness", "embedding", "chords", "dissonance"});
      }
      const TrackAnalysis record = ok(analyze_signal(y, kRate, config), "analysis");
      Digest d;
      visit_record_fields(d, record);
      std::printf("record %d mode %d: %016llx\n", index, static_cast<int>(mode),
                  static_cast<unsigned long long>(d.value()));
    }
    const Matrix<std::complex<float>> c =
        ok(cqt(y, kRate, 512, std::nullopt, 84, 12, 1.0f), "cqt");
    Digest cq;
    cq.add(c.data);
    std::printf("cqt %d: %016llx\n", index, static_cast<unsigned long long>(cq.value()));
    Digest inverse;
    inverse.add(ok(icqt(c, kRate, 512, std::nullopt, 12, 1.0f), "icqt"));
    std::printf("icqt %d: %016llx\n", index, static_cast<unsigned long long>(inverse.value()));
    Digest p;
    // Sixteen rows and one column per 512-sample hop: entry (r, c) is sample c * 512 + r squared
    // and scaled by 1e3; 44100 samples give 86 columns, the last reading sample 85 * 512 + 15.
    Matrix<float> power = Matrix<float>::zeros(16, y.size() / 512);
    for (size_t r = 0; r < power.rows; ++r) {
      for (size_t c = 0; c < power.cols; ++c) {
        power.at(r, c) = y[c * 512 + r] * y[c * 512 + r] * 1e3f;
      }
    }
    // Only the data buffer of the PCEN result enters the digest, as with the constant-Q matrix
    // above.
    p.add(ok(pcen(power.view(), kRate, 512, 0.98f, 2.0f, 0.5f, 0.4f, 1e-6f), "pcen").data);
    std::printf("pcen %d: %016llx\n", index, static_cast<unsigned long long>(p.value()));
    Digest f0;
    f0.add(ok(yin(y, 65.0f, 2093.0f, kRate, 2048, std::nullopt, 0.1f), "yin"));
    std::printf("yin %d: %016llx\n", index, static_cast<unsigned long long>(f0.value()));
    ++index;
  }
  return 0;
}

}  // namespace
}  // namespace kivolt

int main() { return kivolt::run(); }
