/*
 * Cleans byte strings into valid UTF-8 and builds the other text helpers on that result.
 * `valid_sequence` decodes one well-formed code point. `invalid_run` measures how many bytes one
 * replacement should cover. `utf8_sanitize` walks the input with these two functions.
 * `utf8_prefix` and `to_lower` sanitize first, so that their own decoding never meets an invalid
 * sequence.
 */
#include "core/lan/text.hpp"

#include "platform/unicode.hpp"

namespace kovari::lan {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
// Overlong forms, surrogates and values above U+10FFFF are invalid.
std::size_t valid_sequence(std::string_view s, std::size_t i, char32_t* cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t len;
  char32_t value;
  // Only the second byte has the narrower range. After E0 it rejects overlong three-byte forms,
  // after ED it rejects surrogates, after F0 it rejects overlong four-byte forms, and after F4 it
  // rejects values above U+10FFFF. Lead bytes C0, C1, F5 and above, and bare continuation bytes,
  // fall through to the `else` branch.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    value = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    value = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short at the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char t = b(i + k);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
    value = (value << 6) | (t & 0x3F);
  }
  *cp = value;
  return len;
}

// Bytes that belong to one maximal invalid prefix, so that one bad sequence gives one U+FFFD.
std::size_t invalid_run(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // Any byte that cannot start a sequence counts as a run of one byte.
  std::size_t expect = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
  std::size_t k = 1;
  // Worked example: for E2 82 41, `expect` is 3, 82 is accepted, and 41 stops the loop. The run is
  // 2 bytes, so E2 82 becomes one U+FFFD and 41 is kept.
  while (k < expect && i + k < s.size()) {
    auto t = static_cast<unsigned char>(s[i + k]);
    if (t < 0x80 || t > 0xBF) break;
    if (k == 1 &&
        ((c == 0xE0 && t < 0xA0) || (c == 0xED && t > 0x9F) || (c == 0xF0 && t < 0x90) || (c == 0xF4 && t > 0x8F)))
      break;
    ++k;
  }
  return k;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string utf8_sanitize(std::string_view bytes) {
  std::string out;
  // This is only a hint: each lone invalid byte becomes three output bytes, so the output can be
  // longer than the input.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t n = valid_sequence(bytes, i, &cp);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      // `invalid_run` always returns at least 1, so the loop always moves forward.
      i += invalid_run(bytes, i);
    }
  }
  return out;
}

std::string utf8_prefix(std::string_view text, std::size_t max_chars) {
  // Sanitizing first guarantees that `valid_sequence` never returns 0 here, since a 0 would stop
  // `i` from advancing. A `max_chars` of 0 gives an empty string.
  std::string clean = utf8_sanitize(text);
  std::size_t i = 0, chars = 0;
  while (i < clean.size() && chars < max_chars) {
    char32_t cp;
    i += valid_sequence(clean, i, &cp);
    ++chars;
  }
  return clean.substr(0, i);
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n\f\v";
  auto b = text.find_first_not_of(ws);
  // Empty or all-whitespace input gives an empty view.
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(ws);
  // Example: for "  ab \n", `b` is 2 and `e` is 3, so the result is "ab".
  return text.substr(b, e - b + 1);
}

std::string to_lower(std::string_view text) {
  std::string clean = utf8_sanitize(text);
  std::string out;
  out.reserve(clean.size());
  std::size_t i = 0;
  while (i < clean.size()) {
    char32_t cp;
    std::size_t n = valid_sequence(clean, i, &cp);
    i += n;
    // ASCII is lowered here (A to Z only). Every other code point goes through
    // `platform::lower_case` and is encoded again as UTF-8.
    if (cp < 0x80) {
      out.push_back(static_cast<char>((cp >= 'A' && cp <= 'Z') ? cp + 32 : cp));
    } else {
      append_utf8(out, platform::lower_case(cp));
    }
  }
  return out;
}

}  // namespace kovari::lan
