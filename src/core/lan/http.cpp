/*
 * Turns raw request bytes into a Request, and a Response into bytes. read_request pulls chunks
 * through the reader callback until the blank line, parses the head, and reads the body up to the
 * parsed length. It then builds the Request, splitting path and query and taking the bearer token;
 * serialize writes a fixed head before the body.
 */
#include "core/lan/http.hpp"

#include <array>

#include "core/lan/text.hpp"

namespace kovari::lan::http {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim_ws(std::string_view s) { return trim(s); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<RequestHead> parse_head(std::string_view head_bytes) {
  std::string text = utf8_sanitize(head_bytes);
  RequestHead head;
  std::string_view rest = text;
  bool first = true;
  bool request_line_ok = false;
  // Splits on LF and drops one trailing CR, so CR LF and bare LF lines both work; the text after
  // the last LF is still handled before the loop ends.
  while (true) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      std::size_t i = 0;
      std::string_view words[2];
      // Takes the first two blank-separated words and ignores any third, such as the version, so
      // "GET /x" alone passes.
      for (int w = 0; w < 2; ++w) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        words[w] = line.substr(start, i - start);
      }
      request_line_ok = !words[0].empty() && !words[1].empty();
      head.method = std::string(words[0]);
      head.target = std::string(words[1]);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name = ascii_lower(trim_ws(line.substr(0, colon)));
      std::string_view value = trim_ws(line.substr(colon + 1));
      if (name == "authorization" && !head.has_authorization) {
        head.authorization = std::string(value);
        head.has_authorization = true;
      } else if (name == "content-length" && head.content_length.empty()) {
        head.content_length = std::string(value);
      }
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  if (!request_line_ok) return std::nullopt;
  return head;
}

std::size_t parse_content_length(std::string_view value) {
  // Examples: "+12" gives 12, "1e3" and "-1" give 0, and "5000000" gives the cap 4194304.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    unsigned d = static_cast<unsigned>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return 0;  // overflow
    n = n * 10 + d;
  }
  return n > kMaxBody ? kMaxBody : static_cast<std::size_t>(n);
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // When the two characters after '%' are not both hex digits, only the '%' is emitted and the
    // rest is copied on later turns: "%zz" stays "%zz", and "a%2Fb+c" becomes "a/b c".
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
      bytes.push_back('%');
    } else if (c == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(c);
    }
  }
  return utf8_sanitize(bytes);
}

std::string bearer_token(std::string_view header_value) {
  std::string_view v = trim_ws(header_value);
  // The seven compared characters include the space after the scheme, so "Bearer" alone or "Basic
  // x" yields nothing.
  if (v.size() <= 6) return {};
  if (v.substr(0, 7) != "Bearer " && v.substr(0, 7) != "bearer ") return {};
  return std::string(trim_ws(v.substr(7)));
}

std::string query_value(std::string_view query, std::string_view name) {
  while (true) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    // Names are compared undecoded and the first match wins; a bare "name" without '=' gives the
    // empty text, as does a missing one.
    if (pair.substr(0, eq) == name)
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) return {};
    query.remove_prefix(amp + 1);
  }
}

Request make_request(const RequestHead& head, std::string body) {
  Request r;
  r.method = head.method;
  std::string_view target = head.target;
  auto q = target.find('?');
  r.path = percent_decode(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  r.token = head.has_authorization ? bearer_token(head.authorization) : std::string();
  r.body = std::move(body);
  return r;
}

ReadResult read_request(const Reader& read, const std::function<void()>& head_read) {
  ReadResult out;
  std::string buffer;
  std::array<char, kReadChunk> chunk{};
  std::size_t head_end = std::string::npos;
  std::size_t searched = 0;
  while (head_end == std::string::npos) {
    // Checked before each read, so the buffer can pass the limit by up to one chunk before the
    // request is given up.
    if (buffer.size() > kMaxHead) {
      out.status = ReadStatus::oversized_head;
      return out;
    }
    long n = read(chunk);
    if (n <= 0) {
      out.status = ReadStatus::closed;
      return out;
    }
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
    // Only the new bytes (and the three before them) can complete the separator.
    std::size_t from = searched >= 3 ? searched - 3 : 0;
    // For example, when the first three separator bytes ended the previous read and the fourth
    // starts this one, searching from three bytes back still finds it.
    head_end = buffer.find("\r\n\r\n", from);
    searched = buffer.size();
  }
  if (head_read) head_read();
  auto head = parse_head(std::string_view(buffer).substr(0, head_end));
  if (!head) {
    out.status = ReadStatus::bad_request_line;
    return out;
  }
  std::size_t length = parse_content_length(head->content_length);
  std::string body = buffer.substr(head_end + 4);
  const bool surplus = body.size() > length;
  buffer.clear();
  buffer.shrink_to_fit();
  if (body.size() < length) body.reserve(length);
  while (body.size() < length) {
    long n = read(std::span<char>(chunk.data(), std::min(chunk.size(), length - body.size())));
    if (n <= 0) break;
    body.append(chunk.data(), static_cast<std::size_t>(n));
  }
  // An announced length at or above the cap has been clipped to kMaxBody, so it must stay below
  // that to count as whole: Content-Length 5000000 reads 4194304 bytes and is not whole.
  out.whole = !surplus && body.size() == length && length < kMaxBody;
  if (body.size() > length) body.resize(length);
  out.status = ReadStatus::complete;
  out.request = make_request(*head, std::move(body));
  return out;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

std::string serialize(const Response& response) {
  std::string out;
  out.reserve(160 + response.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += reason_phrase(response.status);
  out += "\r\nContent-Type: ";
  out += response.content_type;
  out += "\r\nContent-Length: ";
  out += std::to_string(response.body.size());
  // Content-Length comes from the body itself, so the header always matches what follows.
  out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  out += response.body;
  return out;
}

}  // namespace kovari::lan::http
