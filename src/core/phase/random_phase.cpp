#include "core/phase/random_phase.h"

#include "util/constants.h"

namespace kivolt {
namespace {

// 2^-64: maps a 64-bit state to [0, 1).
constexpr float kStateScale = 0x1p-64f;

}  // namespace

float RandomPhase::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return ((static_cast<float>(state_) * kStateScale) * 2.0f) * kPi;
}

}  // namespace kivolt
