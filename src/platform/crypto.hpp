#pragma once
// Hashing and comparison of secrets, from the system's (or a vetted library's) code.
#include <array>
#include <cstdint>
#include <string_view>

namespace kovari::platform {

/** SHA-256 of `bytes`. */
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

/** Compares two texts of the same length in a time that does not depend on where they differ. */
bool constant_time_equal_bytes(std::string_view a, std::string_view b);

}  // namespace kovari::platform
