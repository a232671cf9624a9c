#pragma once
// Reading members of JSON objects by the LAN rules: a member counts only with its
// proper type (an absent or mistyped text is the empty text, a flag is true only
// when it is the boolean true), and every object written is compact with sorted keys.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovari::lan {

using Json = nlohmann::json;

/** The member, or nullptr when `object` is not an object or has no such member. */
const Json* member(const Json& object, std::string_view key);
/** The member when it is a text, else the empty text. */
std::string text_member(const Json& object, std::string_view key);
/** True only when the member is the boolean true. */
bool true_member(const Json& object, std::string_view key);
/** A whole number (an integer, or a number with no fraction) that fits in 64 signed bits. */
std::optional<std::int64_t> whole_number(const Json* value);
/** The same, only when it is not negative. */
std::optional<std::int64_t> non_negative_whole(const Json* value);

/** Compact text, keys in ascending byte order, invalid UTF-8 replaced rather than thrown. */
std::string dump_compact(const Json& value);

/**
 * Parses a request body. Bodies that are not JSON, not an object, or nested more
 * than `kMaxBodyDepth` levels deep count as the empty object: deep nesting would
 * otherwise exhaust the stack when the value is copied or written back.
 */
inline constexpr int kMaxBodyDepth = 256;
Json parse_body(std::string_view body);

/** Deepest nesting of arrays and objects in JSON-like text (strings skipped). */
int nesting_depth(std::string_view text);

}  // namespace kovari::lan
