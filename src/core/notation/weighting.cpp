/*
 * Computes the A, B, C and D frequency weightings as closed-form dB gains from squared-frequency
 * pole terms; Z is a flat 0 dB. weigh picks one curve by enum and maps it over the frequencies.
 * parse_weighting turns a one-letter name into that enum, and the Result-returning functions build
 * on those two. perceptual_weighting adds the per-frequency gains to the rows of a copied dB
 * spectrogram.
 */
#include "core/notation/weighting.h"

#include <algorithm>
#include <cmath>

#include "util/ascii.h"

namespace kivolt {
namespace {

// Squared pole frequencies in Hz², as float32: 12194², 20.6², 107.7², 737.9²
// (A, B, C of IEC 61672-1) and 158.5² (the B curve's extra pole).
constexpr float k12194Sq = 148693632.0f;
constexpr float k20_6Sq = 424.36f;
constexpr float k107_7Sq = 11599.289f;
constexpr float k737_9Sq = 544496.44f;
constexpr float k158_5Sq = 25122.25f;
// Offsets that bring each curve to 0 dB at 1 kHz.
constexpr float kAOffsetDb = 2.0f;
constexpr float kBOffsetDb = 0.17f;
constexpr float kCOffsetDb = 0.06f;
// IEC 537 D curve: 1160² and 282.7², the constants of its h(f), and its gain
// scale.
constexpr float k1160Sq = 1345600.0f;
constexpr float k282_7Sq = 79919.29f;
constexpr float kDNumeratorScale = 1080768.16f;
constexpr float kDNumeratorCorner = 1037918.48f;
constexpr float kDDenominatorScale = 11723776.0f;
constexpr float kDDenominatorCorner = 9837328.0f;
constexpr float kDGainScale = 6.896689e-5f;

// Converts an amplitude ratio to dB; a ratio of 0 gives -inf and a negative ratio gives NaN.
float db(float ratio) { return 20.0f * std::log10(ratio); }

struct WeightingLetter {
  char lower;
  Weighting kind;
};
// Holds lower-case letters only; parse_weighting lower-cases the input before comparing, so upper
// case matches too.
constexpr WeightingLetter kLetters[] = {{'a', Weighting::kA},
                                        {'b', Weighting::kB},
                                        {'c', Weighting::kC},
                                        {'d', Weighting::kD},
                                        {'z', Weighting::kZ}};

}  // namespace

float a_weighting(float hz) {
  const float f2 = hz * hz;
  // The f⁴ numerator over four pole terms gives a steep rise below the 20.6 Hz and 107.7 Hz poles,
  // and the 12194 Hz pole rolls the curve off at the top.
  return db(k12194Sq * f2 * f2 /
            ((k12194Sq + f2) * std::sqrt((k737_9Sq + f2) * (k107_7Sq + f2)) *
             (k20_6Sq + f2))) +
         kAOffsetDb;
}

float b_weighting(float hz) {
  const float f2 = hz * hz;
  // hz · f² makes the numerator f³, so the rise is one order lower than A's; this is also where
  // the sign of hz reaches the quotient.
  return db(hz * (f2 * k12194Sq) /
            ((k12194Sq + f2) * std::sqrt(k158_5Sq + f2) * (k20_6Sq + f2))) +
         kBOffsetDb;
}

float c_weighting(float hz) {
  const float f2 = hz * hz;
  // With only two poles and an f² numerator, the curve is flat between 20.6 Hz and 12194 Hz.
  return db(f2 * k12194Sq / ((k12194Sq + f2) * (k20_6Sq + f2))) + kCOffsetDb;
}

float d_weighting(float hz) {
  const float f2 = hz * hz;
  const float numerator_gap = kDNumeratorCorner - f2;
  const float denominator_gap = kDDenominatorCorner - f2;
  // Both the numerator and the denominator of h are a positive multiple of f² plus a square, so h
  // is finite and positive for any finite frequency.
  const float h = (kDNumeratorScale * f2 + numerator_gap * numerator_gap) /
                  (kDDenominatorScale * f2 + denominator_gap * denominator_gap);
  const float poles = std::sqrt(k1160Sq + f2) * std::sqrt(k282_7Sq + f2);
  return db(std::sqrt(h) * (hz / kDGainScale / poles));
}

float z_weighting(float) { return 0.0f; }

std::vector<float> weigh(std::span<const float> frequencies, Weighting kind) {
  // The function pointer is chosen once, so std::transform calls it without a switch per element.
  // kZ, and any value outside the enum, falls through to z_weighting.
  float (*const gain)(float) = [kind] {
    switch (kind) {
      case Weighting::kA: return a_weighting;
      case Weighting::kB: return b_weighting;
      case Weighting::kC: return c_weighting;
      case Weighting::kD: return d_weighting;
      case Weighting::kZ: break;
    }
    return z_weighting;
  }();
  // The output is sized in advance so std::transform can write in place; an empty span gives an
  // empty vector.
  std::vector<float> gains(frequencies.size());
  std::transform(frequencies.begin(), frequencies.end(), gains.begin(), gain);
  return gains;
}

Result<Weighting> parse_weighting(std::string_view kind) {
  // Unicode upper-casing never shortens a text and maps no non-ASCII
  // character to A, B, C, D or Z, so only a one-byte ASCII letter can match.
  if (kind.size() == 1) {
    for (const WeightingLetter& letter : kLetters) {
      if (ascii_lower(kind[0]) == letter.lower) return letter.kind;
    }
  }
  // The message quotes the raw text, so an empty or multi-letter name is shown as it was given.
  return KivoltError::invalid_parameter(
      "kind", "unknown weighting: '" + std::string(kind) + "'");
}

Result<std::vector<float>> frequency_weighting(
    std::span<const float> frequencies, std::string_view kind) {
  KV_ASSIGN_OR_RETURN(const Weighting weighting, parse_weighting(kind));
  return weigh(frequencies, weighting);
}

Result<Matrix<float>> multi_frequency_weighting(
    std::span<const float> frequencies, const std::vector<std::string>& kinds) {
  // Rows are filled in order of kinds. For example, with kinds {"A", "x"}, row 0 is filled and
  // then "x"'s error is returned, discarding the partly filled matrix.
  Matrix<float> out = Matrix<float>::zeros(kinds.size(), frequencies.size());
  for (size_t k = 0; k < kinds.size(); ++k) {
    KV_ASSIGN_OR_RETURN(const std::vector<float> gains,
                        frequency_weighting(frequencies, kinds[k]));
    // Each gains vector has frequencies.size() elements, which is exactly the row width set above.
    std::copy(gains.begin(), gains.end(), out.row(k).begin());
  }
  return out;
}

Result<Matrix<float>> perceptual_weighting(MatrixView<float> s_db,
                                           std::span<const float> frequencies,
                                           std::string_view kind) {
  KV_ASSIGN_OR_RETURN(const std::vector<float> gains,
                      frequency_weighting(frequencies, kind));
  // The view's data is copied, so s_db itself is never modified.
  Matrix<float> out{s_db.rows, s_db.cols,
                    std::vector<float>(s_db.data, s_db.data + s_db.size())};
  // Taking the minimum handles both cases: extra rows stay unweighted, and extra frequencies are
  // never read.
  const size_t weighted_rows = std::min(s_db.rows, gains.size());
  for (size_t r = 0; r < weighted_rows; ++r) {
    for (float& v : out.row(r)) v += gains[r];
  }
  return out;
}

}  // namespace kivolt
