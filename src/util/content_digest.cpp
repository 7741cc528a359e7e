/*
 * Hashes the raw bytes of a float span by the xxHash64 steps. Each 32-byte stripe feeds four
 * accumulator lanes, which are then folded into one value. The remaining 8-byte words and at most
 * one 4-byte word are mixed in one at a time. A final shift-and-multiply cascade spreads every
 * input bit over the result.
 */
#include "util/content_digest.h"

#include <bit>
#include <cstring>

namespace kivolt {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

uint64_t round(uint64_t acc, uint64_t input) {
  return std::rotl(acc + input * kPrime2, 31) * kPrime1;
}

uint64_t merge(uint64_t acc, uint64_t lane) {
  return (acc ^ round(0, lane)) * kPrime1 + kPrime4;
}

// memcpy allows an unaligned address; the 8 bytes are read in the host's byte order, so a digest
// can differ between hosts of opposite endianness.
uint64_t word(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

uint64_t content_digest(std::span<const float> y) {
  const auto* p = reinterpret_cast<const unsigned char*>(y.data());
  const size_t bytes = y.size_bytes();
  const unsigned char* const end = p + bytes;
  uint64_t h;
  if (bytes >= 32) {
    uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    for (; end - p >= 32; p += 32) {
      for (int l = 0; l < 4; ++l) lanes[l] = round(lanes[l], word(p + 8 * l));
    }
    h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) +
        std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
    for (uint64_t lane : lanes) h = merge(h, lane);
  } else {
    h = kPrime5;
  }
  // Mixing in the byte count keeps inputs of different lengths apart; an empty span reaches the
  // final mixing with h = kPrime5.
  h += bytes;
  for (; end - p >= 8; p += 8) {
    h = std::rotl(h ^ round(0, word(p)), 27) * kPrime1 + kPrime4;
  }
  // Float data always has a multiple of 4 bytes, so no single bytes remain: 12 bytes give one
  // 8-byte word, then one 4-byte word.
  if (end - p >= 4) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    h = std::rotl(h ^ (uint64_t{w} * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  return h ^ (h >> 32);
}

}  // namespace kivolt
