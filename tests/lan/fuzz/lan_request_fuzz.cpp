// libFuzzer target: raw bytes as one LAN request (read in chunks of varying size,
// parsed, routed over a state with accounts and live sessions), or as the JSON body
// of one route, or as a state file. Built by tests/lan/fuzz/run_fuzz.sh with clang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/lan/routes.hpp"
#include "core/lan/tokens.hpp"

using namespace kovari::lan;

namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr const char* kClient = "192.168.1.20";

WifiState template_state() {
  WifiState s;
  Json snapshot = Json::parse(R"({
    "structure": {"nomOrganisme": "Atelier"},
    "comptes": [
      {"id": "c1", "identifiant": "gest", "role": "gestionnaire", "actif": true, "sel_hex": "00",
       "pin_hash_hex": "aaaa", "mot_de_passe_hash_hex": "bbbb"},
      {"id": "c2", "identifiant": "oper", "role": "operateur", "actif": true, "premier_acces": true,
       "pin_hash_hex": "aaaa", "mot_de_passe_hash_hex": "bbbb"},
      {"id": "c3", "identifiant": "lect", "actif": false, "pin_hash_hex": "aaaa"}],
    "invitations": [{"code": "123456", "collaborateur_id": "c2", "statut": "active", "expire_le_ms": 0},
                    {"code": "222222", "identifiant": "GEST", "statut": "reservee", "expire_le_ms": 1}],
    "tables": {"fiches_reparations": [{"id": "r1", "version_enregistrement": 5}], "caisse_electro": {}},
    "tombstones": [{"table": "fiches_reparations", "id": "r2"}]})");
  apply_snapshot(s, snapshot);
  // Sessions whose tokens are "g" and "o", so that inputs reach the authenticated routes.
  for (auto [token, account] : {std::pair{"g", "c1"}, std::pair{"o", "c2"}}) {
    Session session;
    session.token_sha256 = sha256_hex(token);
    session.account_id = account;
    session.revoked = false;
    session.expires_ms = kNow + 1000;
    session.last_activity_ms = kNow - 10;
    s.sessions.push_back(std::move(session));
  }
  return s;
}

const WifiState& initial() {
  static const WifiState s = template_state();
  return s;
}

void check_response(const http::Response& r) {
  std::string bytes = http::serialize(r);
  if (r.content_type.starts_with("application/json")) {
    Json parsed = Json::parse(r.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) __builtin_trap();  // every JSON answer is one object
    if (dump_compact(parsed) != r.body) __builtin_trap();                // compact, keys sorted
  }
  if (bytes.find("\r\n\r\n") == std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ServerSettings settings;
  settings.now_ms = [] { return kNow; };
  settings.dist_dir = "/nonexistent-kovari-dist";
  std::uint64_t counter = 0;
  settings.make_token = [&counter] { return std::optional<std::string>(std::string(64, 'a' + (counter++ % 6))); };
  ServerContext context(std::move(settings), initial());

  std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {  // one raw request, handed out in reads of 1 to 64 bytes
      std::size_t pos = 0;
      std::size_t step = 1 + data[0] / 6 % 64;
      http::Reader reader = [&](std::span<char> buffer) -> long {
        std::size_t n = std::min({step, buffer.size(), payload.size() - pos});
        std::copy_n(payload.data() + pos, n, buffer.data());
        pos += n;
        return static_cast<long>(n);
      };
      http::ReadResult read = http::read_request(reader);
      if (read.status == http::ReadStatus::complete) {
        if (read.request.body.size() > http::kMaxBody) __builtin_trap();
        check_response(respond(context, read.request));
      }
      break;
    }
    case 1: {  // a change from the operator and from the manager
      Json body = parse_body(payload);
      check_response(respond(context, {"POST", "/api/wifi/mutate", "", "o", std::string(payload), kClient}));
      context.with_state([&](WifiState& state, std::int64_t now) {
        mutate(state, "g", body, now);
        apply_snapshot(state, Json::object({{"tables", initial().tables}}));
        collect_changes(state, now);
      });
      break;
    }
    case 2:
      check_response(respond(context, {"POST", "/api/wifi/login", "", "", std::string(payload), kClient}));
      break;
    case 3:
      check_response(respond(context, {"POST", "/api/wifi/rejoindre", "", "", std::string(payload), kClient}));
      check_response(respond(context, {"GET", "/api/wifi/salt", std::string(payload), "", "", kClient}));
      break;
    case 4: {  // a state file as read at start
      if (nesting_depth(payload) > kMaxBodyDepth) break;
      Json file = Json::parse(payload, nullptr, false);
      context.with_state([&](WifiState& state, std::int64_t now) {
        if (!file.is_discarded()) load_state_file_content(state, file, now);
        (void)state_file_content(state).text();
      });
      break;
    }
    case 5: {  // the owner's snapshot (bounded like any input we parse)
      if (nesting_depth(payload) > kMaxBodyDepth) break;
      Json snap = Json::parse(payload, nullptr, false);
      if (!snap.is_discarded())
        context.with_state([&](WifiState& state, std::int64_t) { apply_snapshot(state, snap); });
      check_response(respond(context, {"GET", "/api/wifi/snapshot", "", "g", "", kClient}));
      break;
    }
  }
  return 0;
}
