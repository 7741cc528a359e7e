// SHA-256 digests, which model artifacts carry to detect damaged bytes.
//
// Thread safety: pure function.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kivolt {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::span<const uint8_t> bytes);

}  // namespace kivolt
