#pragma once
// Session tokens and the comparisons made with secrets.
#include <optional>
#include <string>
#include <string_view>

namespace kovari::lan {

/**
 * A new session token: 32 bytes straight from the kernel's secure random source,
 * written as 64 lower-case hexadecimal digits. Nothing when the source fails.
 */
std::optional<std::string> new_session_token();

/** SHA-256 of the bytes, as 64 lower-case hexadecimal digits. */
std::string sha256_hex(std::string_view bytes);

/** Equal length, then every byte compared without an early exit. */
bool constant_time_equal(std::string_view a, std::string_view b);

/** Lower-case hexadecimal of raw bytes. */
std::string hex_encode(std::string_view bytes);

}  // namespace kovari::lan
