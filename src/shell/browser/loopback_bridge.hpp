#pragma once
// The browser shell's server on the loopback address: the embedded assets and the
// command bridge of the one window, at a fixed origin (http://127.0.0.1:<port>).
//
// The bridge answers only this window: every request must name the app's own Host
// (a page of another site that rebinds a DNS name to 127.0.0.1 sends its own name),
// a command must carry the secret drawn at this start (handed to the page in the
// URL fragment, which never leaves the browser) and may not come from a foreign
// Origin. Heads and bodies are bounded; each connection has a deadline.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/dispatcher.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kovari::shell::browser {

inline constexpr std::string_view kBridgePath = "/__kovari/pont";
inline constexpr std::string_view kSecretHeader = "x-kovari-secret";
inline constexpr std::size_t kMaxHead = 16 * 1024;
inline constexpr std::size_t kMaxBody = 64u * 1024 * 1024;  // a long list's PDF, base64

struct HttpRequest {
  std::string method;
  std::string path;                            // without the query
  std::map<std::string, std::string> headers;  // names in lower case; the first of each
  std::string body;
};

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
  std::string body;
};

/** Everything a request is judged against. */
struct BridgeSite {
  std::uint16_t port = 0;
  std::string secret;  // 64 hexadecimal digits
  const AppContext* context = nullptr;
  const CommandDispatcher* commands = nullptr;
};

/** "127.0.0.1:<port>", the only Host accepted. */
std::string site_host(const BridgeSite& site);
/** "http://127.0.0.1:<port>", the page's origin. */
std::string site_origin(const BridgeSite& site);
/** The start address with the secret in its fragment. */
std::string start_url(const BridgeSite& site);

/**
 * Decides one request: refusals (403 for a wrong Host, Origin or secret, 405, 404),
 * the bridge (POST to kBridgePath: 200 with {"ok":true,"valeur":…} or
 * {"ok":false,"erreur":…}), the assets (GET and HEAD). Commands run one at a time.
 */
HttpAnswer answer(const BridgeSite& site, const HttpRequest& request);

/** Head and body of a request from raw bytes; nothing when they break the rules or the bounds. */
std::optional<HttpRequest> parse_request_head(std::string_view head);

/** Serves `site` on 127.0.0.1:`site.port` until destroyed. */
class LoopbackServer {
 public:
  virtual ~LoopbackServer() = default;
  /** Fails with a French text when the port is taken. */
  static Result<std::unique_ptr<LoopbackServer>> start(BridgeSite site);
};

}  // namespace kovari::shell::browser
