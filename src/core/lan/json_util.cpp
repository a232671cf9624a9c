/*
 * Reads typed members out of nlohmann JSON objects, turns JSON numbers into checked 64-bit
 * integers, writes compact text and parses request bodies. member is the lookup that text_member
 * and true_member build on, and parse_body runs nesting_depth over the raw text before the parser
 * sees it.
 */
#include "core/lan/json_util.hpp"

#include <cmath>

namespace kovari::lan {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool true_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<std::int64_t> whole_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto u = value->get<std::uint64_t>();
    // Unsigned values above 2^63 − 1 have no signed form, so 18446744073709551615 yields nothing
    // rather than wrapping to −1.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    double d = value->get<double>();
    // 2^63 is the first double outside the signed 64-bit range.
    if (!std::isfinite(d) || d != std::floor(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::int64_t> non_negative_whole(const Json* value) {
  auto n = whole_number(value);
  if (n && *n < 0) return std::nullopt;
  return n;
}

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  // Brackets count only outside strings, so {"a":"[["} has depth 1. Inside a string a backslash
  // escapes exactly the next character, which keeps \" from ending the string.
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      // Stray closers never push depth below zero, so "]]{" still reports 1.
      if (depth > 0) --depth;
    }
  }
  return deepest;
}

Json parse_body(std::string_view body) {
  // Depth is checked on the text before parsing, so 257 nested arrays never become a value; they
  // yield the empty object, just like malformed text.
  if (nesting_depth(body) > kMaxBodyDepth) return Json::object();
  Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
  return parsed;
}

}  // namespace kovari::lan
