#pragma once
// Unicode case mapping from the system's tables.
namespace kovari::platform {

/** The simple lower-case mapping of one code point (itself when it has none). */
char32_t lower_case(char32_t code_point);

}  // namespace kovari::platform
