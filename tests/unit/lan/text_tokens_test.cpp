/*
 * Checks the text helpers (UTF-8 repair, lowering, trimming, prefixes counted in characters),
 * session tokens with their hashing and comparison, and the JSON helpers. Those helpers read
 * members only when they have the right type, refuse deeply nested bodies, and write compact
 * output with sorted keys.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/lan/json_util.hpp"
#include "core/lan/text.hpp"
#include "core/lan/tokens.hpp"

using namespace kovari::lan;

TEST(LanText, Utf8SanitizeLowerAndPrefix) {
  EXPECT_EQ(utf8_sanitize("ok é"), "ok é");
  EXPECT_EQ(utf8_sanitize("a\xC3"), "a\xEF\xBF\xBD");                                // truncated sequence
  EXPECT_EQ(utf8_sanitize("\xE2\x82x"), "\xEF\xBF\xBDx");                            // one replacement per bad sequence
  // Each of the three bytes gets its own replacement, whereas a valid lead cut short (the line
  // above) gets one.
  EXPECT_EQ(utf8_sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate half
  EXPECT_EQ(utf8_sanitize("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong

  EXPECT_EQ(to_lower("JeAn"), "jean");
  EXPECT_EQ(to_lower("ÉMILE Ñ"), "émile ñ");
  EXPECT_EQ(std::string(trim("  \t x y \r\n")), "x y");

  // "ééé" is six bytes, and a prefix of 2 characters keeps four of them. A count past the end
  // returns the whole string.
  EXPECT_EQ(utf8_prefix("ééé", 2), "éé");
  EXPECT_EQ(utf8_prefix("abc", 10), "abc");
}

TEST(LanTokens, SixtyFourLowerHexUniqueAndHashedWithSha256) {
  std::set<std::string> seen;
  // Two hundred tokens must all be distinct, 64 characters long and lower-case hex.
  for (int i = 0; i < 200; ++i) {
    auto t = new_session_token();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 64u);
    EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*t);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
  EXPECT_TRUE(constant_time_equal("", ""));
}

TEST(LanJson, MembersCountOnlyWithTheirTypeAndDeepBodiesAreRefused) {
  Json o = Json::parse(R"({"t":"x","n":5,"f":5.0,"h":5.5,"neg":-2,"b":true,"bs":"true"})");
  EXPECT_EQ(text_member(o, "t"), "x");
  // A number is not read as text, so "n" gives the empty string, not "5".
  EXPECT_EQ(text_member(o, "n"), "");
  EXPECT_TRUE(true_member(o, "b"));
  EXPECT_FALSE(true_member(o, "bs"));
  EXPECT_EQ(whole_number(member(o, "n")), 5);
  // 5.0 counts as the whole number 5, while 5.5 and -2 (for the non-negative form) are refused.
  EXPECT_EQ(whole_number(member(o, "f")), 5);
  EXPECT_FALSE(whole_number(member(o, "h")));
  EXPECT_FALSE(non_negative_whole(member(o, "neg")));
  EXPECT_FALSE(whole_number(member(o, "t")));

  EXPECT_EQ(parse_body("not json"), Json::object());
  EXPECT_EQ(parse_body("[1,2]"), Json::object());
  // Brackets inside a string do not add depth.
  EXPECT_EQ(parse_body(R"({"a":"[[[["})"), Json::parse(R"({"a":"[[[["})"));
  std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // 100000 nested arrays are refused as an empty object rather than parsed.
  EXPECT_EQ(parse_body(deep), Json::object());
  EXPECT_EQ(nesting_depth(R"({"a":[{"b":"]]]"}]})"), 3);

  // Keys come out in ascending byte order, compact; invalid UTF-8 never throws.
  Json w = Json::object({{"b", 1}, {"a", 2}, {"Z", 3}, {"é", 4}});
  // Byte order puts "Z" (0x5A) before "a" and the multi-byte "é" last.
  EXPECT_EQ(dump_compact(w), R"({"Z":3,"a":2,"b":1,"é":4})");
  EXPECT_EQ(dump_compact(Json("\xff")), "\"\xEF\xBF\xBD\"");
}
