// A 64-bit digest of a signal's bits, for recognising a signal seen before
// without keeping a copy of it. It is the xxHash64 construction (four
// independent lanes, so it runs at memory speed): fine against chance, not
// against a caller who crafts a collision on purpose, so nothing that
// guards data may rest on it.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>
#include <span>

namespace kivolt {

uint64_t content_digest(std::span<const float> y);

}  // namespace kivolt
