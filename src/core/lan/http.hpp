#pragma once
// The LAN server's HTTP/1.1 wire rules: one request per connection, a bounded head
// and body, a fixed response head. Pure functions over bytes; the socket loop lives
// in the runtime and reads through a callback so that tests and the fuzzer can feed it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovari::lan::http {

inline constexpr std::size_t kReadChunk = 4096;
inline constexpr std::size_t kMaxHead = 65535;
inline constexpr std::size_t kMaxBody = 4u * 1024 * 1024;  // 4 194 304

/** What the server keeps of a request head. */
struct RequestHead {
  std::string method;
  std::string target;
  std::string authorization;   // raw value of the first Authorization header, trimmed
  std::string content_length;  // raw value of the first Content-Length header, trimmed
  bool has_authorization = false;
};

struct Request {
  std::string method;
  std::string path;   // percent-decoded, UTF-8
  std::string query;  // raw text after the first "?"
  std::string token;  // bearer token, empty when none
  std::string body;
  std::string client;  // the peer's address as the connection shows it; empty when unknown
};

/** Parses a head (without its final CR LF CR LF); nothing when the request line has fewer than two words. */
std::optional<RequestHead> parse_head(std::string_view head_bytes);

/** Decimal with one optional "+"; anything else (or overflow) is 0; capped at `kMaxBody`. */
std::size_t parse_content_length(std::string_view value);

/** "%XX" becomes the byte, any other "%" stays, "+" becomes a space; then read as UTF-8. */
std::string percent_decode(std::string_view text);

/** The token of an Authorization value ("Bearer x" or "bearer x"), else the empty text. */
std::string bearer_token(std::string_view header_value);

/** The percent-decoded value of the first `name=` pair of a query, else the empty text. */
std::string query_value(std::string_view query, std::string_view name);

/** Splits the target at its first "?" and fills path, query and token from a head. */
Request make_request(const RequestHead& head, std::string body);

/** Reads at most `buffer.size()` bytes: a count, 0 at end of stream, negative on failure or time-out. */
using Reader = std::function<long(std::span<char> buffer)>;

enum class ReadStatus { complete, closed, oversized_head, bad_request_line };
struct ReadResult {
  ReadStatus status = ReadStatus::closed;
  Request request;
  /**
   * Complete, and nothing more can be on its way: the body as long as announced
   * (below the cap on bodies) and not one byte read beyond it.
   */
  bool whole = false;
};

/**
 * Reads one request: the head in chunks of at most 4 KiB until CR LF CR LF (giving
 * up once more than 64 KiB are buffered without it), then the body up to its
 * content length. A failed read of the body keeps what arrived. `head_read` is
 * called once the head is complete, before it is parsed and before the body is read.
 */
ReadResult read_request(const Reader& read, const std::function<void()>& head_read = {});

struct Response {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
};

std::string_view reason_phrase(int status);

/** Status line, Content-Type, Content-Length, Cache-Control: no-store, Connection: close, blank line, body. */
std::string serialize(const Response& response);

}  // namespace kovari::lan::http
