/*
 * Tests the small HTTP layer used on the local network: parsing a request head, the Content-Length
 * rules, percent decoding, query and bearer lookups, reading a request through a Reader callback
 * and serializing a response. ScriptedPeer feeds fixed bytes through that callback in reads no
 * larger than step and records what it was asked for, so tests can show that reading stays within
 * kMaxHead, kMaxBody and kReadChunk. make_request then splits a parsed head's target into a
 * decoded path and a raw query.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lan/http.hpp"

using namespace kovari::lan::http;

namespace {

// Hands out the bytes in reads of at most `step`, then reports end of stream.
struct ScriptedPeer {
  std::string bytes;
  // Most bytes handed out per read, even when the offered buffer is larger.
  std::size_t step = 4096;
  std::size_t pos = 0;
  std::size_t reads = 0;
  // Largest buffer the reader was offered, to show each read is capped at kReadChunk.
  std::size_t largest_read = 0;
  Reader reader() {
    return [this](std::span<char> buffer) -> long {
      ++reads;
      largest_read = std::max(largest_read, buffer.size());
      // Once pos reaches the end, n is 0, which the reader reports as end of stream.
      std::size_t n = std::min({step, buffer.size(), bytes.size() - pos});
      std::copy_n(bytes.data() + pos, n, buffer.data());
      pos += n;
      return static_cast<long>(n);
    };
  }
};

}  // namespace

// Runs of spaces before the target are skipped, header names match case-insensitively, values are
// trimmed, a bare LF also ends a line and of two Authorization headers the first is kept.
TEST(HttpHead, ReadsMethodTargetAndTheTwoHeadersUsed) {
  auto head = parse_head(
      "POST  /api/wifi/mutate?x=1 HTTP/1.1\r\nHost: a\r\nAUTHORIZATION:   Bearer abc  \r\n"
      "Content-Length: 12\r\nX-Other: 1\nauthorization: Bearer second");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/api/wifi/mutate?x=1");
  EXPECT_EQ(head->authorization, "Bearer abc");  // the first one counts
  EXPECT_EQ(head->content_length, "12");
  // A request line without a target, an empty text or a head starting with a blank line is
  // refused.
  EXPECT_FALSE(parse_head("GET"));
  EXPECT_FALSE(parse_head(""));
  EXPECT_FALSE(parse_head("\r\nGET / HTTP/1.1"));
  // Invalid UTF-8 is replaced, not refused.
  auto odd = parse_head("GET /\xff HTTP/1.1");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->target, "/\xEF\xBF\xBD");
}

// Digits with at most one leading plus sign, anything else giving 0. Values above kMaxBody, 4 MiB,
// are clamped to it, while a value too large for 64 bits gives 0 instead of being clamped.
TEST(HttpHead, ContentLengthRules) {
  struct Case {
    const char* value;
    std::size_t expected;
  } cases[] = {
      {"0", 0},
      {"17", 17},
      {"+17", 17},
      {"", 0},
      {"+", 0},
      {"-5", 0},
      {"1 2", 0},
      {"12a", 0},
      {"++1", 0},
      {"4194304", 4194304},
      {"4194305", kMaxBody},
      {"10000000", kMaxBody},
      {"18446744073709551615", kMaxBody},
      // Overflow counts as 0, also for values that would not wrap to exactly 0.
      {"18446744073709551616", 0},
      {"18446744073709551621", 0},
      {"99999999999999999999999", 0},
      {"0x10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value), c.expected) << '"' << c.value << '"';
}

TEST(HttpHead, PercentDecodingQueryAndBearer) {
  struct Case {
    const char* in;
    const char* out;
  } decode[] = {
      {"/a%20b", "/a b"},       {"/a+b", "/a b"},          {"/%", "/%"},
      {"/%4", "/%4"},           {"/%zz", "/%zz"},          {"/%2e%2E", "/.."},
      {"/%C3%A9", "/\xC3\xA9"}, {"/%ff", "/\xEF\xBF\xBD"}, {"/100%25", "/100%"},
  };
  // + becomes a space, incomplete or non-hex escapes stay as written, bytes that are not valid
  // UTF-8 become the replacement character, and %2e%2E gives .. with no path normalisation.
  for (const auto& c : decode) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;

  // The first exact key wins and its value is decoded; a key without =, or a longer key with the
  // same start, does not match, and a value runs up to the next & only.
  EXPECT_EQ(query_value("identifiant=Jean+Paul%40x&identifiant=b", "identifiant"), "Jean Paul@x");
  EXPECT_EQ(query_value("a=1&identifiantX=2&identifiant", "identifiant"), "");
  EXPECT_EQ(query_value("a=1&identifiant=z=3", "identifiant"), "z=3");
  EXPECT_EQ(query_value("", "identifiant"), "");

  struct Bearer {
    const char* header;
    const char* token;
  } bearer[] = {
      {"Bearer abc", "abc"}, {"  bearer   abc  ", "abc"}, {"BEARER abc", ""}, {"Bearer", ""},
      {"Bearer ", ""},       {"Basic abc", ""},           {"Bearerabc", ""},  {"Bearer a b", "a b"},
  };
  // Bearer or bearer is accepted but not BEARER, a space must follow it, and the token is the
  // trimmed rest with inner spaces kept.
  for (const auto& b : bearer) EXPECT_EQ(bearer_token(b.header), b.token) << b.header;

  // The path is percent-decoded, the query stays raw, and without an Authorization header the
  // token is empty.
  auto r = make_request(*parse_head("GET /rejoindre%2Dequipe?invite=123456 HTTP/1.1"), "");
  EXPECT_EQ(r.path, "/rejoindre-equipe");
  EXPECT_EQ(r.query, "invite=123456");
  EXPECT_EQ(r.token, "");
}

TEST(HttpRead, HeadAndBodyInChunksWithTheBodyCutToItsLength) {
  ScriptedPeer peer;
  // With 7-byte reads the blank line ends up split across reads; the body stops at Content-Length,
  // so EXTRA never enters it.
  peer.step = 7;  // the separator arrives split across reads
  peer.bytes = "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA";
  auto r = read_request(peer.reader());
  ASSERT_EQ(r.status, ReadStatus::complete);
  EXPECT_EQ(r.request.method, "POST");
  EXPECT_EQ(r.request.body, "hello");

  // A body cut short by end of stream still counts as complete with what arrived.
  ScriptedPeer short_body;
  short_body.bytes = "POST /x HTTP/1.1\r\nContent-Length: 50\r\n\r\n{\"a\":";
  auto s = read_request(short_body.reader());
  ASSERT_EQ(s.status, ReadStatus::complete);
  EXPECT_EQ(s.request.body, "{\"a\":");

  ScriptedPeer no_end;
  no_end.bytes = "GET / HTTP/1.1\r\nHost: a\r\n";
  // End of stream before the blank line is reported as closed, not as a bad request.
  EXPECT_EQ(read_request(no_end.reader()).status, ReadStatus::closed);

  ScriptedPeer bad_line;
  bad_line.bytes = "GET\r\n\r\n";
  // A complete head whose request line cannot be parsed gives bad_request_line.
  EXPECT_EQ(read_request(bad_line.reader()).status, ReadStatus::bad_request_line);
}

TEST(HttpRead, GivesUpOnAHeadLongerThan64KiB) {
  ScriptedPeer peer;
  peer.bytes = "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n";
  auto r = read_request(peer.reader());
  EXPECT_EQ(r.status, ReadStatus::oversized_head);
  // Reading stops once the gathered head passes kMaxHead, at most one chunk beyond it.
  EXPECT_LE(peer.pos, kMaxHead + kReadChunk);
  EXPECT_LE(peer.largest_read, kReadChunk);

  // A head that completes within the chunk that crosses the limit is still read.
  ScriptedPeer edge;
  std::string head = "GET / HTTP/1.1\r\nX: ";
  // Pads so the head ends exactly at kMaxHead bytes, the 4 subtracted being the final CRLF CRLF.
  head += std::string(kMaxHead - head.size() - 4, 'b') + "\r\n\r\n";
  edge.bytes = head;
  EXPECT_EQ(read_request(edge.reader()).status, ReadStatus::complete);
}

TEST(HttpRead, AnnouncedTenMillionBytesReadsAtMost4MiB) {
  ScriptedPeer peer;
  // The announced length is clamped to kMaxBody, so the body is exactly 4 MiB and 5000 bytes
  // remain for the peer.
  peer.bytes = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + std::string(kMaxBody + 5000, 'z');
  auto r = read_request(peer.reader());
  ASSERT_EQ(r.status, ReadStatus::complete);
  EXPECT_EQ(r.request.body.size(), kMaxBody);
  // pos may pass the head and the capped body by at most one chunk.
  EXPECT_LE(peer.pos, peer.bytes.size() - 5000 + kReadChunk);
  EXPECT_LE(peer.largest_read, kReadChunk);
}

TEST(HttpRead, SaysWhetherTheRequestEndedExactlyWhereTheBytesReadEnd) {
  // Only such a request leaves nothing unread and nothing on its way, so that its
  // connection can close as soon as it is answered.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t step;
    bool whole;
  };
  const Case cases[] = {
      {"head only", "GET /api/wifi/info HTTP/1.1\r\nHost: a\r\n\r\n", 4096, true},
      {"body as announced, in small reads", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 3, true},
      {"bytes after the head", "GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", 4096, false},
      {"bytes after the body", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello\r\n", 4096, false},
      {"body shorter than announced", "POST /x HTTP/1.1\r\nContent-Length: 9\r\n\r\nhello", 4096, false},
      {"announced beyond the cap", "POST /x HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + std::string(kMaxBody, 'z'),
       4096, false},
  };
  // whole holds only when the last byte read is the last byte of the request: nothing follows it,
  // nothing is missing and the body was not cut at the cap.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    peer.bytes = c.bytes;
    peer.step = c.step;
    auto r = read_request(peer.reader());
    ASSERT_EQ(r.status, ReadStatus::complete);
    EXPECT_EQ(r.whole, c.whole);
  }
}

TEST(HttpResponse, HeadLinesAndReasonPhrases) {
  // The head carries Content-Type, the byte count, no-store and Connection: close in that order,
  // then a blank line and the body.
  EXPECT_EQ(serialize({200, "application/json; charset=utf-8", "{\"ok\":true}"}),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n{\"ok\":true}");
  EXPECT_EQ(serialize({204, "text/plain", ""}).rfind("HTTP/1.1 204 No Content\r\n", 0), 0u);
  std::pair<int, const char*> phrases[] = {{200, "OK"},
                                           {204, "No Content"},
                                           {400, "Bad Request"},
                                           {401, "Unauthorized"},
                                           {403, "Forbidden"},
                                           {404, "Not Found"},
                                           {405, "Method Not Allowed"},
                                           {409, "Conflict"},
                                           {429, "Too Many Requests"},
                                           {503, "Service Unavailable"},
                                           {500, "Internal Server Error"},
                                           {418, "Internal Server Error"}};
  // An unlisted code such as 418 gets the 500 phrase.
  for (auto [code, phrase] : phrases) EXPECT_EQ(reason_phrase(code), phrase) << code;
  // Content-Length counts bytes, not characters.
  EXPECT_NE(serialize({200, "text/plain", "é"}).find("Content-Length: 2\r\n"), std::string::npos);
}
