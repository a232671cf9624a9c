/*
 * Dispatches each LAN request by method and path. API routes run their rule through
 * ServerContext::answer on the locked state and come back as compact JSON, and the print route
 * goes to print_request. GET or HEAD requests that match no route serve interface files, from the
 * embedded asset set first and the dist folder second. Page paths get index.html with the host
 * marker inserted. ServerContext pairs the state with a StateFileWriter whose tickets let a save
 * taken under the lock be written after it.
 */
#include "core/lan/routes.hpp"

#include <fstream>
#include <sstream>

#include "core/lan/print_route.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/text.hpp"

namespace kovari::lan {

namespace fs = std::filesystem;

namespace {

http::Response json_response(const Answer& answer) {
  return {answer.status, "application/json; charset=utf-8", dump_compact(answer.body)};
}

http::Response text_response(int status, std::string body) { return {status, "text/plain", std::move(body)}; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct FoundFile {
  std::string content_type;
  std::string bytes;
};

std::optional<FoundFile> find_file(const ServerSettings& settings, const std::string& name) {
  // The embedded set is looked up with a leading slash; the disk is tried only when it has no such
  // file.
  if (settings.assets) {
    if (auto asset = settings.assets->read("/" + name)) return FoundFile{asset->content_type, std::move(asset->bytes)};
  }
  std::error_code ec;
  fs::path file = settings.dist_dir / fs::path(name);
  // A missing file or a directory gives nothing; the error code keeps the filesystem calls from
  // throwing.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return FoundFile{content_type_for(name), bytes.str()};
}

http::Response serve_ui(const ServerSettings& settings, const std::string& path) {
  if (is_page_path(path)) {
    auto page = find_file(settings, "index.html");
    if (!page) return text_response(404, "index.html introuvable");
    return {200, "text/html; charset=utf-8", mark_page(utf8_sanitize(page->bytes))};
  }
  auto name = safe_file_name(path);
  if (!name) return text_response(404, "Not Found");
  auto file = find_file(settings, *name);
  if (!file) return text_response(404, "Not Found");
  return {200, file->content_type, std::move(file->bytes)};
}

}  // namespace

// settings_ is declared before state_file_, so it is already built when the writer reads
// write_state_file from it.
ServerContext::ServerContext(ServerSettings settings, WifiState initial)
    : settings_(std::move(settings)), state_(std::move(initial)), state_file_(settings_.write_state_file) {}

std::uint64_t ServerContext::take_save() {
  // Without a data root the path is nothing, and the writer returns ticket 0, which flush treats
  // as already done.
  return state_file_.take(state_file_path(settings_.data_root, state_.identifiant_paquet), state_);
}

void ServerContext::take_in_snapshot_and_state_file(const Json& snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  apply_snapshot(state_, snapshot);
  // A save answered a moment ago may still be on its way to the disk.
  state_file_.flush_taken();
  // The file is read only after the flush and while the lock is still held, so no rule can change
  // the state between the snapshot and the file.
  if (auto file = state_file_path(settings_.data_root, state_.identifiant_paquet)) {
    if (auto content = read_state_file(*file)) load_state_file_content(state_, *content, settings_.now_ms());
  }
}

bool is_page_path(std::string_view path) {
  // A last segment without a dot is a page: "/reglages" serves index.html, while "/assets/app.js"
  // is a file.
  if (path == "/" || path == "/rejoindre-equipe" || path.starts_with("/rejoindre-equipe/")) return true;
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find('.') == std::string_view::npos;
}

std::optional<std::string> safe_file_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  // Decoded names only: "%2e%2e", "..\\" or "C:" must not reach the file system either.
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string_view rest = path;
  bool first = true;
  while (true) {
    // Splits on '/' and checks each segment, so "a/../b" is refused while "a//b" and "./x" pass
    // this loop.
    auto slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment == "..") return std::nullopt;
    // Any first segment whose second character is ':' is refused, such as "C:" or "c:x".
    if (first && segment.size() >= 2 && segment[1] == ':') return std::nullopt;  // drive letter
    first = false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  fs::path p{std::string(path)};
  // A last check with the platform's own path rules, for roots the segment test does not see.
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return std::nullopt;
  return std::string(path);
}

std::string content_type_for(std::string_view file_name) {
  std::string lower(file_name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (ends_with(lower, ".html")) return "text/html; charset=utf-8";
  if (ends_with(lower, ".js") || ends_with(lower, ".mjs")) return "application/javascript; charset=utf-8";
  if (ends_with(lower, ".css")) return "text/css; charset=utf-8";
  if (ends_with(lower, ".svg")) return "image/svg+xml";
  if (ends_with(lower, ".png")) return "image/png";
  if (ends_with(lower, ".jpg") || ends_with(lower, ".jpeg")) return "image/jpeg";
  if (ends_with(lower, ".json")) return "application/json; charset=utf-8";
  if (ends_with(lower, ".woff2")) return "font/woff2";
  if (ends_with(lower, ".ico")) return "image/x-icon";
  return "application/octet-stream";
}

std::string mark_page(std::string_view html) {
  std::string out(html);
  auto at = out.find("</head>");
  // The search is case-sensitive: a page with only "</HEAD>" gets the marker appended at its end.
  out.insert(at == std::string::npos ? out.size() : at, kHostMarker);
  return out;
}

http::Response respond(ServerContext& context, const http::Request& request) {
  const std::string& method = request.method;
  const std::string& path = request.path;
  auto api = [&context](auto&& rule) { return json_response(context.answer(rule)); };
  // Preflight requests get an empty 204 before any route runs or any lock is taken.
  if (method == "OPTIONS") return {204, "text/plain", ""};
  if (method == "GET") {
    if (path == "/api/wifi/info") return api([](WifiState& s, std::int64_t) { return server_info(s); });
    if (path == "/api/wifi/salt") {
      std::string identifiant = http::query_value(request.query, "identifiant");
      return api([&](WifiState& s, std::int64_t) { return salt_lookup(s, identifiant); });
    }
    if (path == "/api/wifi/snapshot")
      return api([&](WifiState& s, std::int64_t now) { return snapshot_for(s, request.token, now); });
  }
  if (method == "POST") {
    if (path == "/api/wifi/rejoindre") {
      // Bodies are parsed before the rule runs, outside the state lock.
      Json body = parse_body(request.body);
      return api([&](WifiState& s, std::int64_t now) { return join(s, body, now, request.client); });
    }
    if (path == "/api/wifi/login") {
      Json body = parse_body(request.body);
      const auto& make_token = context.settings().make_token;
      return api([&](WifiState& s, std::int64_t now) { return login(s, body, now, make_token); });
    }
    if (path == "/api/wifi/logout") return api([&](WifiState& s, std::int64_t) { return logout(s, request.token); });
    // Without print jobs configured, this POST matches nothing and ends at 405.
    if (path == kPrintRoute && context.settings().print_jobs)
      return print_request(context, *context.settings().print_jobs, request);
    if (path == "/api/wifi/mutate") {
      Json body = parse_body(request.body);
      return api([&](WifiState& s, std::int64_t now) { return mutate(s, request.token, body, now); });
    }
  }
  // A GET on an unlisted API path reaches file serving too, where a dotless last segment serves
  // the page.
  if (method == "GET" || method == "HEAD") return serve_ui(context.settings(), path);
  return text_response(405, "Method Not Allowed");
}

}  // namespace kovari::lan
