/*
 * SHA-256 digests through OpenSSL, and a byte comparison whose running time does not depend on
 * where two equal-length inputs first differ.
 */
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "platform/crypto.hpp"

namespace kovari::platform {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

bool constant_time_equal_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Unequal lengths return at once, so timing can show the length but not the content; two empty
  // views are equal without calling CRYPTO_memcmp.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kovari::platform
