#include "core/lan/wifi_runtime.hpp"

#include <chrono>
#include <mutex>

#include "core/lan/connection_pool.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/tokens.hpp"
#include "platform/net.hpp"

namespace kovari::lan {

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

constexpr auto kIoTimeout = 5000ms;
// Bursts of connections wait in the kernel rather than being refused (the system caps it).
constexpr int kListenBacklog = 4096;
// After answering, how long we keep reading what the peer still sends before closing.
constexpr auto kLinger = 1000ms;
constexpr std::size_t kLingerBytes = 1u << 20;
// Enough for the deepest body we accept (see kMaxBodyDepth) with room to spare;
// sanitizers make every frame larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kConnectionStack = 8u << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kConnectionStack = 8u << 20;
#else
constexpr std::size_t kConnectionStack = 512u << 10;
#endif
#else
constexpr std::size_t kConnectionStack = 512u << 10;
#endif

/**
 * The owner's snapshot, or the reason it is refused. Nested deeper than any request
 * body we accept, it is refused like one: every collaborator's read copies and writes
 * it back on a connection thread, whose stack is small.
 */
Result<Json> parse_snapshot(const std::string& text) {
  if (nesting_depth(text) > kMaxBodyDepth)
    return Error{"imbrication de plus de " + std::to_string(kMaxBodyDepth) + " niveaux"};
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {  // syntax, and numbers out of range such as 1e400
    return Error{e.what()};
  }
}

bool usable_address(const std::string& ip) {
  return !ip.empty() && ip != "0.0.0.0" && !ip.starts_with("127") && !ip.starts_with("169.254");
}

}  // namespace

std::vector<std::string> default_probes() {
  return {"192.168.1.1:80", "192.168.0.1:80", "192.168.137.1:80", "192.168.43.1:80",
          "10.0.0.1:80",    "172.16.0.1:80",  "8.8.8.8:80"};
}

std::string discover_local_address(
    const std::vector<std::string>& probes,
    const std::function<std::optional<std::string>(const std::string&)>& local_address_for) {
  for (const auto& probe : probes) {
    auto ip = local_address_for(probe);
    if (ip && usable_address(*ip)) return *ip;
  }
  return "127.0.0.1";
}

std::int64_t system_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct WifiRuntime::Shared {
  Shared(ServerSettings settings, ServerLimits limits) : context(std::move(settings)), limits(limits) {}
  ServerContext context;
  const ServerLimits limits;
  std::vector<std::string> probes;
  std::atomic<bool> running{false};
  // Made at the first start and kept for the life of the runtime; destroyed first
  // (it joins its workers, which use the context).
  std::unique_ptr<ConnectionPool> pool;
};

namespace {

using Clock = std::chrono::steady_clock;

/** Reads one request within its deadlines, answers it, and lets the peer read the answer. */
void answer_connection(ServerContext& context, const ServerLimits& limits, ConnectionPool::Connection& connection) {
  net::Socket& socket = connection.socket();
  // The head must be whole by its deadline, counted from the accept, and the body by
  // its own, counted from the end of the head, however slowly the bytes come; each
  // read or write still waits at most the time-out of a read or a write.
  Clock::time_point deadline = connection.accepted_at() + limits.head_deadline;
  const net::BeforeWait before_wait = [&connection] { connection.may_wait(); };
  http::Reader reader = [&](std::span<char> buffer) {
    return net::receive_some(socket, buffer, std::min(deadline, Clock::now() + kIoTimeout), before_wait);
  };
  http::ReadResult read = http::read_request(reader, [&] {
    connection.head_received();
    deadline = Clock::now() + limits.body_deadline;
  });
  if (read.status != http::ReadStatus::complete && read.status != http::ReadStatus::bad_request_line) return;
  http::Response response;
  if (read.status == http::ReadStatus::bad_request_line) {
    response = {400, "text/plain", "Bad Request"};
  } else {
    read.request.client = connection.peer();
    // Changes are written to disk before the answer.
    if (read.request.method != "GET") connection.may_wait();
    try {
      response = respond(context, read.request);
    } catch (...) {
      response = {500, "text/plain", "Internal Server Error"};
    }
  }
  std::string bytes = http::serialize(response);
  if (!net::send_all(socket, bytes, Clock::now() + limits.answer_deadline, kIoTimeout, before_wait)) return;
  // Closing over unread bytes would reset the connection, and the reset can drop the
  // answer before the peer reads it. A request read to its last byte, with nothing
  // after it, leaves nothing unread, and a peer that keeps to one request per
  // connection sends nothing more: the socket closes at once. Otherwise what still
  // comes is read, within bounds, before closing.
  if (read.whole && !net::unread_input(socket)) return;
  connection.may_wait();
  net::linger_after_answer(socket, kLinger, kLingerBytes);
}

/** The answer to a connection that finds every worker busy with a request already under way. */
const std::string& busy_answer() {
  static const std::string bytes = http::serialize(
      {503, "application/json; charset=utf-8",
       dump_compact(Json::object({{"erreur", "Serveur occupé : réessayez dans un instant."}, {"ok", false}}))});
  return bytes;
}

/** As many workers as connections served at once: the cap, within a quarter of the open-file limit. */
std::size_t worker_count(const ServerLimits& limits, std::uint64_t open_files) {
  std::uint64_t by_files = std::max<std::uint64_t>(open_files / 4, 8);
  return static_cast<std::size_t>(std::min<std::uint64_t>(limits.max_connections, by_files));
}

}  // namespace

namespace {
ServerSettings settings_from(WifiOptions& options) {
  ServerSettings settings;
  settings.now_ms = options.now_ms ? std::move(options.now_ms) : system_now_ms;
  settings.data_root = std::move(options.data_root);
  settings.assets = options.assets;
  settings.dist_dir = std::move(options.dist_dir);
  settings.make_token = new_session_token;
  settings.write_state_file = std::move(options.write_state_file);
  settings.print_jobs = std::make_shared<PrintJobs>();
  return settings;
}
}  // namespace

WifiRuntime::WifiRuntime(WifiOptions options)
    : shared_(std::make_shared<Shared>(settings_from(options), options.limits)) {
  shared_->probes = std::move(options.probes);
}

WifiRuntime::~WifiRuntime() { stop(); }

bool WifiRuntime::running() const { return shared_->running.load(); }
int WifiRuntime::connections_in_flight() const { return shared_->pool ? shared_->pool->in_flight() : 0; }

Result<std::string> WifiRuntime::start(unsigned port, const std::string& snapshot_json) {
  ServerContext& c = shared_->context;
  // A snapshot refused here is ignored, and then the state file is not read either.
  if (auto snapshot = parse_snapshot(snapshot_json)) c.take_in_snapshot_and_state_file(snapshot.value());
  if (shared_->running.load()) return status();
  // Room for the connections of a busy shop and for the window, whose web view keeps
  // many files open, under the usual soft limit of 1 024.
  const std::uint64_t open_files = net::raise_open_file_limit();

  unsigned first = port == 0 ? kDefaultPort : port;
  unsigned last = std::min(first + kPortsTried, 65536u);  // excluded
  std::optional<net::Socket> listener;
  for (unsigned p = first; p < last && !listener; ++p) {
    auto bound = net::listen_tcp_any(static_cast<std::uint16_t>(p), kListenBacklog);
    if (bound) listener.emplace(std::move(*bound.value));
  }
  if (!listener) {
    auto any = net::listen_tcp_any(0, kListenBacklog);
    if (!any) return Error{"Impossible d'ouvrir le port Wi-Fi local : " + any.error};
    listener.emplace(std::move(*any.value));
  }
  auto bound_port = net::local_port(*listener);
  if (!bound_port) return Error{"Adresse locale indisponible : " + bound_port.error};
  // The idle workers wait in accept on it, which a stop ends by shutting it down.
  if (auto err = net::set_blocking(*listener, true); !err.empty())
    return Error{"Configuration socket impossible : " + err};

  std::string ip = discover_local_address(shared_->probes, net::route_local_address);
  c.with_state([&](WifiState& state, std::int64_t) {
    state.ip = ip;
    state.port = *bound_port.value;
  });
  if (!shared_->pool) {
    Shared* shared = shared_.get();
    shared_->pool = std::make_unique<ConnectionPool>(
        worker_count(shared_->limits, open_files), kConnectionStack,
        [shared](ConnectionPool::Connection& connection) {
          answer_connection(shared->context, shared->limits, connection);
        },
        busy_answer());
    if (shared_->pool->workers() == 0) {
      shared_->pool.reset();
      return Error{"Impossible d'ouvrir le port Wi-Fi local : le système refuse les fils de service"};
    }
  }
  shared_->pool->listen(std::move(*listener));
  shared_->running.store(true);
  return status();
}

void WifiRuntime::stop() {
  shared_->running.store(false);
  if (shared_->pool) shared_->pool->stop_listening();
}

std::string WifiRuntime::status() {
  return shared_->context.with_state([this](WifiState& state, std::int64_t now) {
    return dump_compact(status_record(state, shared_->running.load(), now));
  });
}

Result<std::string> WifiRuntime::update_snapshot(const std::string& snapshot_json) {
  auto snapshot = parse_snapshot(snapshot_json);
  if (!snapshot) return Error{"Snapshot JSON invalide : " + snapshot.error()};
  return shared_->context.with_state([&](WifiState& state, std::int64_t) {
    apply_snapshot(state, snapshot.value(), snapshot_json);
    return dump_compact(Json::object({{"ok", true}, {"revision", state.revision}}));
  });
}

Result<std::string> WifiRuntime::update_snapshot_changes(const std::string& changes_json) {
  auto changes = parse_snapshot(changes_json);
  if (!changes) return Error{"Changements JSON invalides : " + changes.error()};
  if (!changes.value().is_object()) return Error{"Changements JSON invalides : objet attendu"};
  return shared_->context.with_state([&](WifiState& state, std::int64_t) {
    apply_snapshot_changes(state, changes.value());
    return dump_compact(Json::object({{"ok", true}, {"revision", state.revision}}));
  });
}

std::string WifiRuntime::collect() {
  return shared_->context.with_state(
      [](WifiState& state, std::int64_t now) { return dump_compact(collect_changes(state, now)); });
}

std::string WifiRuntime::confirm(const std::set<std::string>& op_uuids, std::optional<std::uint64_t> accounts_counter,
                                 std::optional<std::uint64_t> invitations_counter) {
  Answer confirmed = shared_->context.answer([&](WifiState& state, std::int64_t) {
    return confirm_changes(state, op_uuids, accounts_counter, invitations_counter);
  });
  return dump_compact(confirmed.body);
}

PrintJobs& WifiRuntime::print_jobs() { return *shared_->context.settings().print_jobs; }

void WifiRuntime::revoke(const std::string& token) {
  (void)shared_->context.answer([&](WifiState& state, std::int64_t) {
    revoke_token(state, token);
    Answer saved;
    saved.save_state = true;
    return saved;
  });
}

}  // namespace kovari::lan
