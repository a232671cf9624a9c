#pragma once
// Text helpers shared by the HTTP layer and the routes.
#include <cstddef>
#include <string>
#include <string_view>

namespace kovari::lan {

/** Reads bytes as UTF-8: every invalid sequence becomes U+FFFD. */
std::string utf8_sanitize(std::string_view bytes);

/** The first `max_chars` characters (code points) of a UTF-8 text. */
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

/** Removes leading and trailing white space (space, tab, CR, LF, FF, VT). */
std::string_view trim(std::string_view text);

/** Lower-cases a UTF-8 text character by character (Unicode simple case mapping). */
std::string to_lower(std::string_view text);

}  // namespace kovari::lan
