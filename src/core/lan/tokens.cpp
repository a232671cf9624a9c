/*
 * Builds session tokens and the hex strings used to store and compare them. Random bytes and
 * SHA-256 digests both pass through `hex_encode`.
 */
#include "core/lan/tokens.hpp"

#include <array>
#include <cstdint>

#include "platform/crypto.hpp"
#include "platform/net.hpp"

namespace kovari::lan {

std::string hex_encode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // The high nibble comes first, so byte 0xA7 becomes "a7".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> new_session_token() {
  std::array<std::uint8_t, 32> raw{};
  // If the random source fails, no token is made and nothing is returned.
  if (!platform::net::secure_random(raw)) return std::nullopt;
  return hex_encode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string sha256_hex(std::string_view bytes) {
  auto digest = platform::sha256(bytes);
  return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

bool constant_time_equal(std::string_view a, std::string_view b) { return platform::constant_time_equal_bytes(a, b); }

}  // namespace kovari::lan
