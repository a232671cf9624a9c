/*
 * Serves one window's page and command bridge over HTTP on the loopback address.
 * LoopbackServer::start binds the listener, and Server::begin starts an accept thread. Each
 * accepted connection gets its own detached thread running serve, which reads one bounded head,
 * parses it with parse_request_head, reads a Content-Length body, passes the request to answer and
 * writes one response that closes the connection. answer checks Host, Origin and the secret, runs
 * bridge commands one at a time under a process-wide mutex, and otherwise serves assets, putting
 * the bridge script into HTML pages. The destructor stops accepting, then waits until the live
 * connection count reaches zero.
 */
#include "shell/browser/loopback_bridge.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/assets/asset_responder.hpp"
#include "core/lan/http.hpp"
#include "core/lan/tokens.hpp"
#include "platform/net.hpp"

namespace kovari::shell::browser {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {

// One deadline covers the whole head and body, counted from when serve starts; a client slower
// than that is dropped without an answer.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
constexpr auto kAnswerDeadline = std::chrono::seconds(30);
// Ceiling on connections served at once, counted in connections_ under mutex_.
constexpr int kMaxConnections = 32;
// Stack reserved for the accept thread only; connection threads are plain std::thread with the
// default stack.
constexpr std::size_t kConnectionStack = 256 * 1024;

// Given to the page with "index.html": the bridge the page's code expects
// (webkit.messageHandlers.kovari.postMessage, a Promise of the reply), carried by a
// same-origin request with the secret. The secret leaves the address bar at once and
// stays in this tab's session store, so that a reload keeps the bridge.
constexpr std::string_view kBridgeScript = R"(<script>(() => {
  const cle = 'kovari-pont-secret';
  const trouve = /^#k=([0-9a-f]{64})$/.exec(location.hash);
  if (trouve) {
    sessionStorage.setItem(cle, trouve[1]);
    history.replaceState(history.state, '', location.pathname + location.search);
  }
  const secret = sessionStorage.getItem(cle) || '';
  const postMessage = (message) => {
    if (typeof message !== 'string') return Promise.reject(new Error("Message invalide pour l'application de bureau."));
    return fetch('/__kovari/pont', {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain;charset=utf-8', 'X-Kovari-Secret': secret },
      body: message,
      cache: 'no-store',
    }).then((r) => r.json()).then((a) => {
      if (a.ok) return a.valeur;
      throw new Error(a.erreur);
    });
  };
  Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: Object.freeze({ kovari: Object.freeze({ postMessage }) }) }) });
})();</script>
)";

// ASCII-only lowering: bytes outside A–Z, UTF-8 bytes included, stay as they are, so
// "Content-Length" becomes "content-length".
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Drops spaces and tabs at both ends and a carriage return at the end only: "  text/plain \r"
// becomes "text/plain".
std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

HttpAnswer text_answer(int status, std::string body) {
  return {
      status, {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}}, std::move(body)};
}

// Compact dump; invalid UTF-8 in a reply is replaced rather than thrown, so a command's text
// always reaches the page.
HttpAnswer json_answer(const Json& value) {
  return {200,
          {{"Content-Type", "application/json; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
          value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// Absent and empty headers both read as ""; the name must already be lower case, as
// parse_request_head stores it.
std::string header(const HttpRequest& request, const std::string& name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string() : it->second;
}

std::string with_bridge(std::string page) {
  // Before the page's first script, so that the bridge exists when the application starts.
  auto at = page.find("<script");
  // Without any script the bridge goes before </head>, and without that at the end of the page.
  if (at == std::string::npos) at = page.find("</head>");
  if (at == std::string::npos) at = page.size();
  page.insert(at, kBridgeScript);
  return page;
}

// Function-local static shared by every connection thread and every Server, created on first use.
std::mutex& command_mutex() {
  static std::mutex m;
  return m;
}

// Content-Length is the body's size even for HEAD, so a HEAD answer reports the GET length with no
// body; no-store and Connection: close go on every answer.
std::string serialize(const HttpAnswer& answer, bool head_only) {
  std::string out =
      "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(lan::http::reason_phrase(answer.status)) + "\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (!head_only) out += answer.body;
  return out;
}

}  // namespace

std::string site_host(const BridgeSite& site) { return "127.0.0.1:" + std::to_string(site.port); }
std::string site_origin(const BridgeSite& site) { return "http://" + site_host(site); }
std::string start_url(const BridgeSite& site) { return site_origin(site) + "/#k=" + site.secret; }

// Reads the head line by line, accepting LF or CRLF endings. "GET /a%20b?x=1 HTTP/1.1" gives
// method GET and path "/a b": the query is cut before decoding. Header lines without a colon are
// skipped, and emplace keeps the first of repeated names.
std::optional<HttpRequest> parse_request_head(std::string_view head) {
  HttpRequest request;
  bool first = true;
  while (!head.empty()) {
    auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      auto sp1 = line.find(' ');
      auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      // A missing space leaves sp2 at npos; the third token must begin "HTTP/1.", so "HTTP/2" is
      // refused.
      if (sp2 == std::string_view::npos || line.substr(sp2 + 1).rfind("HTTP/1.", 0) != 0) return std::nullopt;
      request.method = std::string(line.substr(0, sp1));
      std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      if (target.empty() || target.front() != '/') return std::nullopt;
      request.path = lan::http::percent_decode(target.substr(0, target.find('?')));
      continue;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  // An empty head has no request line and yields nothing.
  if (first) return std::nullopt;
  return request;
}

// Checks run in order: Host, then Origin, then the bridge's method and secret, then the assets'
// method.
HttpAnswer answer(const BridgeSite& site, const HttpRequest& request) {
  // A page of another site that rebinds its name to 127.0.0.1 sends that name here.
  if (header(request, "host") != site_host(site)) return text_answer(403, "Hôte refusé.");
  const std::string origin = header(request, "origin");
  // A request without Origin passes here; any present Origin other than the site's own, "null"
  // included, gets 403.
  if (request.headers.count("origin") && origin != site_origin(site)) return text_answer(403, "Origine refusée.");

  if (request.path == kBridgePath) {
    if (request.method != "POST") return text_answer(405, "Method Not Allowed");
    // A missing header reads as "", so an empty secret is refused too; otherwise it would match
    // that absent header.
    if (!lan::constant_time_equal(header(request, std::string(kSecretHeader)), site.secret) || site.secret.empty())
      return text_answer(403, "Secret de session refusé.");
    BridgeReply reply;
    {
      // One command at a time, in arrival order, as on the window's own thread.
      std::lock_guard<std::mutex> lock(command_mutex());
      // Any exception becomes a generic internal error, so the page still gets JSON, and the
      // lock_guard releases the mutex.
      try {
        reply = answer_bridge_message(request.body, *site.commands);
      } catch (...) {
        reply = {false, kBridgeInternalError};
      }
    }
    if (!reply.ok) return json_answer({{"erreur", reply.text}, {"ok", false}});
    return json_answer({{"ok", true}, {"valeur", reply.text}});
  }

  // Only GET and HEAD reach the assets; any other method gets 405 before the lookup.
  if (request.method != "GET" && request.method != "HEAD") return text_answer(405, "Method Not Allowed");
  std::string path = request.path;
  auto asset = assets::respond(*site.context->assets, path, site.context->content_security_policy);
  HttpAnswer out{asset.status, std::move(asset.headers), std::move(asset.body)};
  // Only successful HTML answers get the bridge; a 404 page or any other type is sent as the asset
  // responder made it.
  if (out.status == 200 && asset.content_type.rfind("text/html", 0) == 0) out.body = with_bridge(std::move(out.body));
  return out;
}

namespace {

class Server final : public LoopbackServer {
 public:
  Server(BridgeSite site, net::Socket listener) : site_(std::move(site)), listener_(std::move(listener)) {}

  // Order matters: shutting the listener down wakes accept_connection, and the wait for
  // connections_ to reach zero keeps detached threads from touching members after they are
  // destroyed.
  ~Server() override {
    stopping_ = true;
    net::shutdown_both(listener_.fd());
    accept_thread_.join();
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return connections_ == 0; });
  }

  // Kept out of the constructor so that start can report a thread that failed to start.
  bool begin() {
    auto thread = net::Thread::start(kConnectionStack, [this] { accept_loop(); });
    if (!thread) return false;
    accept_thread_ = std::move(*thread);
    return true;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      net::Accepted accepted = net::accept_connection(listener_.fd());
      if (accepted.status != net::AcceptStatus::accepted) {
        // Only real failures pause for 50 ms, so a lasting accept error does not spin the loop;
        // other statuses retry at once.
        if (accepted.status == net::AcceptStatus::failed && !stopping_)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (connections_ >= kMaxConnections) continue;  // closed unanswered: the browser tries again
        ++connections_;
      }
      // Each connection ends by its own deadline; the destructor waits for the count to fall.
      try {
        std::thread([this, conn = std::make_shared<net::Socket>(std::move(accepted.connection))] {
          serve(*conn);
          conn->close();
          std::lock_guard<std::mutex> lock(mutex_);
          --connections_;
          idle_.notify_all();
        }).detach();
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        --connections_;
      }
    }
  }

  // Reads until the blank line after the head. The size check runs before each receive, so the
  // head buffer may pass kMaxHead by one chunk of 8192 bytes; any bytes after the head begin the
  // body.
  void serve(net::Socket& socket) {
    const auto deadline = Clock::now() + kRequestDeadline;
    std::string buffer;
    char chunk[8192];
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead) return;
      long n = net::receive_some(socket, chunk, deadline);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    auto request = parse_request_head(std::string_view(buffer).substr(0, head_end));
    if (!request) return;
    std::size_t length = 0;
    if (auto cl = request->headers.find("content-length"); cl != request->headers.end()) {
      // One to twelve decimal digits only, so stoull cannot throw or overflow: "+5", "-1" and
      // "0x10" get 400.
      if (cl->second.empty() || cl->second.size() > 12 ||
          cl->second.find_first_not_of("0123456789") != std::string::npos)
        return respond(socket, text_answer(400, "Bad Request"), false);
      length = std::stoull(cl->second);
      if (length > kMaxBody) return respond(socket, text_answer(413, "Corps de requête trop long."), false);
    }
    // Chunked or other transfer encodings are refused instead of being read.
    if (request->headers.count("transfer-encoding")) return respond(socket, text_answer(400, "Bad Request"), false);
    request->body = buffer.substr(head_end + 4);
    while (request->body.size() < length) {
      long n = net::receive_some(socket, chunk, deadline);
      if (n <= 0) return;
      request->body.append(chunk, static_cast<std::size_t>(n));
    }
    // Bytes received past Content-Length are dropped; the connection closes after the answer
    // anyway.
    request->body.resize(length);
    respond(socket, answer(site_, *request), request->method == "HEAD");
  }

  static void respond(net::Socket& socket, const HttpAnswer& a, bool head_only) {
    std::string bytes = serialize(a, head_only);
    // Lingering runs only after a complete send, so a failed send closes at once.
    if (net::send_all(socket, bytes, Clock::now() + kAnswerDeadline, std::chrono::seconds(10)))
      net::linger_after_answer(socket, std::chrono::milliseconds(200), 64 * 1024);
  }

  BridgeSite site_;
  net::Socket listener_;
  net::Thread accept_thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  // Guarded by mutex_; each decrement notifies idle_ for the destructor's wait.
  int connections_ = 0;
};

}  // namespace

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(BridgeSite site) {
  auto listener = net::listen_tcp_loopback(site.port);
  // A port already taken is reported with the system's reason and the steps to take, in French, as
  // the window shows it.
  if (!listener)
    return Error{"l'adresse locale 127.0.0.1:" + std::to_string(site.port) +
                 " de la fenêtre est prise par un autre programme (" + listener.error +
                 "). Fermez ce programme, puis relancez KOVARI Trelix."};
  auto server = std::make_unique<Server>(std::move(site), std::move(*listener.value));
  // The listener has been moved into server, so a failed begin releases it together with server.
  if (!server->begin()) return Error{"unable to create the loopback server's thread"};
  return std::unique_ptr<LoopbackServer>(std::move(server));
}

}  // namespace kovari::shell::browser
