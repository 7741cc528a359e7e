// Numbers in messages: the shortest decimal text of a float.
//
// Thread safety: pure function.
#pragma once

#include <charconv>
#include <string>

namespace kivolt {

// Shortest decimal that reads back as the same float32, without exponent
// (whole values without a fractional part).
inline std::string shortest_decimal(float v) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof(buffer), v,
                                     std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

}  // namespace kivolt
