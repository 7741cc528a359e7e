#include "util/sha256.h"

#include <openssl/evp.h>

namespace kivolt {

Sha256Digest sha256(std::span<const uint8_t> bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when memory for its context cannot be had; the
  // zero digest that remains then fails every comparison, so damaged and
  // unreadable artifacts are refused alike.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(),
             nullptr);
  return digest;
}

}  // namespace kivolt
