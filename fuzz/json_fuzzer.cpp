// libFuzzer target: the JSON reader of model files on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  (void)kivolt::json::Parser::parse(text, error);
  return 0;
}
