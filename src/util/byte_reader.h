// A little-endian read cursor over a byte buffer, for the binary formats the
// library reads (model artifacts): every read reports running past the end
// instead of reading beyond it.
//
// Thread safety: a plain value over borrowed bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace kivolt {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }

  std::optional<uint8_t> u8() { return read<uint8_t>(); }
  std::optional<uint16_t> u16() { return read<uint16_t>(); }
  std::optional<uint32_t> u32() { return read<uint32_t>(); }
  std::optional<float> f32() {
    const std::optional<uint32_t> bits = u32();
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
  }
  // The next `n` bytes, or none when fewer remain.
  std::optional<std::span<const uint8_t>> bytes(size_t n) {
    if (remaining() < n) return std::nullopt;
    const std::span<const uint8_t> out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  template <typename T>
  std::optional<T> read() {
    if (remaining() < sizeof(T)) return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      value |= static_cast<T>(static_cast<T>(bytes_[pos_ + i]) << (8 * i));
    }
    pos_ += sizeof(T);
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace kivolt
