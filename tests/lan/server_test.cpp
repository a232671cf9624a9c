// The LAN runtime over real sockets on 127.0.0.1: start and stop, port walk, the
// state file across restarts, wire limits, and the collaborator flows end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/lan/attempt_limits.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/tokens.hpp"
#include "core/lan/wifi_runtime.hpp"
#include "lan_test_support.hpp"

using namespace kovari::lan;
using namespace kovari::lan::testing;
namespace net = kovari::platform::net;
namespace fs = std::filesystem;

namespace {

// A test fixture that owns a temporary directory, a manual clock and a WifiRuntime already started
// on a port. Members are destroyed in reverse order, so the runtime goes before the directory and
// clock it was built over.
struct Running {
  TempDir dir;
  ManualClock clock;
  std::unique_ptr<WifiRuntime> runtime;
  // Stays 0 until the constructor reads the bound port back from the start reply; every request in
  // the tests goes to this value.
  std::uint16_t port = 0;

  // make() copies it into each new runtime's options, so a runtime rebuilt after reset() keeps the
  // same write hook.
  StateFileWriter::WriteFile writer;  // nothing: the real file

  // A wished port of 0 is first replaced by a free one from free_port_range(1), so start always
  // receives a concrete port to try.
  explicit Running(Json snap = lan_snapshot(), std::uint16_t wished = 0, StateFileWriter::WriteFile write = {})
      : writer(std::move(write)) {
    // make() reads writer, which the initializer list has already set before the body runs.
    runtime = make();
    if (!wished) wished = free_port_range(1);
    auto started = runtime->start(wished, dump_compact(snap));
    EXPECT_TRUE(started.ok()) << started.error();
    // The port comes from the start reply rather than from the wish, because the runtime may move
    // past taken ports, as the port-walk test shows.
    port = Json::parse(started.value())["port"].get<std::uint16_t>();
  }
  // Called again after runtime.reset() to act as a new process: the same data root, dist folder,
  // clock and write hook, and so the same state file.
  std::unique_ptr<WifiRuntime> make() {
    WifiOptions o;
    o.now_ms = clock.fn();
    o.probes = {"127.0.0.2:80", "127.0.0.3:9"};
    o.data_root = dir.path / "data";
    o.dist_dir = dir.path / "dist";
    o.write_state_file = writer;
    return std::make_unique<WifiRuntime>(std::move(o));
  }
  // The status check is a non-fatal EXPECT, so a failed login returns an empty token and the test
  // goes on.
  std::string login(const std::string& who) {
    auto r = post(port, "/api/wifi/login", login_body(who));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("token", "");
  }
  Json status() { return Json::parse(runtime->status()); }
  // The path under data_root where the runtime keeps its state. Tests read the file here directly
  // to check what was saved.
  fs::path state_file() const { return dir.path / "data" / "KOVARI" / "com.kovari.trelix" / "wifi_state.json"; }
};

// Builds one upsert message for fiches_reparations. base_version is present only when base is
// given, and force is always sent.
Json upsert(const std::string& op, const Json& record, std::optional<int> base = std::nullopt, bool force = false) {
  Json m = {{"op_uuid", op},    {"type", "upsert"}, {"table", "fiches_reparations"},
            {"record", record}, {"force", force},   {"cree_le", "2026-05-01T10:00:00.000Z"}};
  if (base) m["base_version"] = *base;
  return m;
}

}  // namespace

TEST(LanServer, StartReportsTheStatusAndStopFreesThePort) {
  Running s;
  Json st = s.status();
  EXPECT_EQ(st["actif"], true);
  EXPECT_EQ(st["ip"], "127.0.0.1");  // the probes only reach loopback
  EXPECT_EQ(st["url_base"], "http://127.0.0.1:" + std::to_string(s.port));
  EXPECT_EQ(st["revision"], 2);
  // Status text is compact JSON: dumping it again gives the same text, and the raw string holds no
  // space at all.
  EXPECT_EQ(st.dump(), dump_compact(st));
  EXPECT_EQ(std::string(s.runtime->status()).find(' '), std::string::npos);

  std::string token = s.login("oper");
  // After stop, the status keeps the last port and the session from the login, but url_base
  // becomes empty.
  s.runtime->stop();
  Json stopped = s.status();
  EXPECT_EQ(stopped["actif"], false);
  EXPECT_EQ(stopped["url_base"], "");
  EXPECT_EQ(stopped["port"], s.port);
  EXPECT_EQ(stopped["sessions"].size(), 1u);
  // connect_local returns -1 when nothing listens, which shows the listening socket was closed by
  // stop.
  EXPECT_EQ(connect_local(s.port), -1);
  // The port is free at once: the same wish binds it again.
  auto again = s.runtime->start(s.port, "not json");
  // Starting with "not json" still succeeds. The token issued before stop is still accepted
  // afterwards, so a stop and start within one runtime keep the sessions and a usable snapshot.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(Json::parse(again.value())["port"], s.port);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", token).status, 200);
}

TEST(LanServer, PortWalkSkipsTakenPortsThenLetsTheSystemChoose) {
  // A return of 0 means no range was found, so the test cannot go on.
  std::uint16_t base = free_port_range(11);
  ASSERT_NE(base, 0);
  std::vector<net::Socket> taken;
  // Holding a listener on base forces the runtime to walk past the wished port.
  taken.push_back(std::move(*net::listen_tcp_any(base).value));
  {
    Running s(lan_snapshot(), base);
    // With only base taken, the walk settles on the next port up.
    EXPECT_EQ(s.port, base + 1);
  }
  // Together with the listener on base, this takes base through base+9, ten ports in all, starting
  // at the wish.
  for (unsigned p = base + 1; p < base + 10u; ++p)
    taken.push_back(std::move(*net::listen_tcp_any(static_cast<std::uint16_t>(p)).value));
  Running s(lan_snapshot(), base);
  // When every port of the walk is taken, the runtime binds a port outside that range. The status
  // and a plain GET both work on it.
  EXPECT_TRUE(s.port < base || s.port >= base + 10) << s.port;
  EXPECT_EQ(s.status()["port"], s.port);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/info").status, 200);
}

TEST(LanServer, LocalAddressComesFromTheFirstUsableProbe) {
  // Turns a table into a probe function. A probe missing from the table gets std::nullopt, as if
  // the route lookup had failed.
  auto answers = [](std::map<std::string, std::string> table) {
    return [table](const std::string& probe) -> std::optional<std::string> {
      auto it = table.find(probe);
      if (it == table.end()) return std::nullopt;
      return it->second;
    };
  };
  std::vector<std::string> probes = {"a", "b", "c", "d"};
  EXPECT_EQ(discover_local_address(probes, answers({{"a", "169.254.3.4"}, {"b", "0.0.0.0"}, {"c", "127.0.1.1"}})),
            "127.0.0.1");
  EXPECT_EQ(discover_local_address(probes, answers({{"a", "169.254.3.4"}, {"c", "192.168.1.20"}, {"d", "10.0.0.5"}})),
            "192.168.1.20");
  EXPECT_EQ(default_probes().front(), "192.168.1.1:80");
  EXPECT_EQ(default_probes().back(), "8.8.8.8:80");
  // The real route probe, on loopback only: the system answers with a loopback source.
  EXPECT_EQ(net::route_local_address("127.0.0.2:80"), "127.0.0.1");
  // An address that cannot be resolved gives an empty optional rather than an address.
  EXPECT_FALSE(net::route_local_address("not-an-address:80"));
}

TEST(LanServer, StartWhileRunningTakesTheNewSnapshotAndKeepsTheAddress) {
  Running s;
  Json snap = lan_snapshot();
  snap["structure"]["nomOrganisme"] = "Nouveau nom";
  // A second start with wish 0 while already running keeps the bound port and only replaces the
  // snapshot, as /api/wifi/info shows right after.
  auto again = s.runtime->start(0, dump_compact(snap));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(Json::parse(again.value())["port"], s.port);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/info").json()["structure_nom"], "Nouveau nom");
}

TEST(LanServer, IdleLimitIsThreeHundredThousandMillisecondsInclusive) {
  Running s;
  std::string a = s.login("oper");
  std::string b = s.login("gest");
  // After exactly 300000 ms idle, token a is still accepted, because the limit is inclusive. Token
  // b is one millisecond past it after the next advance.
  s.clock.advance(300000);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", a).status, 200);
  s.clock.advance(1);
  auto refused = request(s.port, "GET", "/api/wifi/snapshot", "", b);
  // The first refused request for b carries the expiry message and a JSON content type.
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json()["erreur"], "Session expirée après 5 minutes d'inactivité.");
  EXPECT_EQ(refused.header("Content-Type"), "application/json; charset=utf-8");
  // A second request with the same expired token gets the revoked message instead, so b's session
  // was dropped at its first refusal.
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", b).json()["erreur"],
            "Session révoquée par le Propriétaire.");
  // Only a's session is left.
  EXPECT_EQ(s.status()["sessions"].size(), 1u);
}

TEST(LanServer, ChangesFromCollaboratorsEndToEnd) {
  Running s;
  std::string op = s.login("oper");
  std::string gest = s.login("gest");

  auto snap = request(s.port, "GET", "/api/wifi/snapshot", "", op);
  ASSERT_EQ(snap.status, 200);
  EXPECT_EQ(snap.header("Cache-Control"), "no-store");
  EXPECT_EQ(snap.header("Connection"), "close");
  // Content-Length matches the body exactly, and each reply closes the connection.
  EXPECT_EQ(snap.header("Content-Length"), std::to_string(snap.body.size()));
  EXPECT_EQ(snap.json()["compte"]["identifiant"], "oper");
  // The snapshot sent to a collaborator names their own account but leaves out its pin hash.
  EXPECT_FALSE(snap.json()["compte"].contains("pin_hash_hex"));

  // Same op_uuid twice: stored once, queued once.
  auto first =
      post(s.port, "/api/wifi/mutate", upsert("op-a", {{"id", "n1"}, {"appareil", "Frigo"}, {"autre", {1, 2}}}), op);
  ASSERT_EQ(first.status, 200) << first.body;
  // A new record starts at version_enregistrement 1, and unknown fields such as autre come back
  // unchanged.
  EXPECT_EQ(first.json()["record"]["version_enregistrement"], 1);
  EXPECT_EQ(first.json()["record"]["autre"], Json({1, 2}));
  auto repeat = post(s.port, "/api/wifi/mutate", upsert("op-a", {{"id", "n1"}, {"appareil", "Autre"}}), op);
  // A second message with the same op_uuid is answered as idempotent. Its different content is not
  // queued again, as collect shows below.
  EXPECT_EQ(repeat.json()["idempotent"], true);

  // Held at version 5: base 3 conflicts with the held record, force overwrites at 6.
  auto conflict = post(s.port, "/api/wifi/mutate", upsert("op-b", {{"id", "r1"}, {"appareil", "Radio"}}, 3), op);
  EXPECT_EQ(conflict.status, 409);
  // The status line is checked byte for byte, reason phrase included, up to the CR.
  EXPECT_EQ(conflict.head.substr(0, 22), "HTTP/1.1 409 Conflict\r");
  // The conflict reply carries the held record from lan_snapshot: r1 with "TV" at version 5,
  // against the sent base of 3.
  EXPECT_EQ(conflict.json()["current"]["appareil"], "TV");
  EXPECT_EQ(conflict.json()["current"]["version_enregistrement"], 5);
  auto forced = post(s.port, "/api/wifi/mutate", upsert("op-c", {{"id", "r1"}, {"appareil", "Radio"}}, 3, true), op);
  // With force set, the stale base is ignored and the write lands on the held version plus one: 5
  // + 1 = 6.
  EXPECT_EQ(forced.json()["record"]["version_enregistrement"], 6);

  auto refused = post(s.port, "/api/wifi/mutate",
                      {{"op_uuid", "op-d"}, {"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}}, op);
  // The operator role may not delete, and the refusal is a 403 with the role message.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.head.substr(0, 23), "HTTP/1.1 403 Forbidden\r");
  EXPECT_EQ(refused.json()["erreur"], "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  auto deleted = post(s.port, "/api/wifi/mutate",
                      {{"op_uuid", "op-e"}, {"type", "delete"}, {"table", "fiches_reparations"}, {"id", "n1"}}, gest);
  // The same kind of delete from the gestionnaire succeeds, here on n1, which op-a created.
  EXPECT_EQ(deleted.status, 200);

  // The owner pushes an older snapshot before collecting: the queued changes are replayed on it.
  ASSERT_TRUE(s.runtime->update_snapshot(dump_compact(lan_snapshot())).ok());
  // The replay over the older snapshot gives one record: n1 was created and then deleted, and r1
  // carries the forced "Radio".
  auto seen = request(s.port, "GET", "/api/wifi/snapshot", "", gest).json();
  ASSERT_EQ(seen["tables"]["fiches_reparations"].size(), 1u);
  EXPECT_EQ(seen["tables"]["fiches_reparations"][0]["appareil"], "Radio");
  EXPECT_TRUE(seen["tombstones"].empty());  // tombstones come from the owner's snapshot only

  // The queue holds, in arrival order, op-a, op-c and the delete op-e. The conflicting op-b, the
  // refused op-d and the repeated op-a are absent.
  Json changes = Json::parse(s.runtime->collect());
  ASSERT_EQ(changes["mutations"].size(), 3u);
  EXPECT_EQ(changes["mutations"][0]["op_uuid"], "op-a");
  EXPECT_EQ(changes["mutations"][1]["op_uuid"], "op-c");
  EXPECT_EQ(changes["mutations"][2]["type"], "delete");
  // Each queued mutation is tagged with the user whose session sent it.
  EXPECT_EQ(changes["mutations"][2]["utilisateur"], "gest");
  EXPECT_EQ(changes["sessions"].size(), 2u);
  // comptes_maj is null while no account changed.
  EXPECT_TRUE(changes["comptes_maj"].is_null());

  // The owner revokes the operator's account: its next request is refused.
  Json snap2 = lan_snapshot();
  // comptes[1] is the operator's account, since op's token is the one refused afterwards.
  snap2["comptes"][1]["actif"] = false;
  ASSERT_TRUE(s.runtime->update_snapshot(dump_compact(snap2)).ok());
  auto after = post(s.port, "/api/wifi/mutate", upsert("op-f", {{"id", "n2"}}), op);
  EXPECT_EQ(after.status, 401);
  EXPECT_EQ(after.json()["erreur"], "Session révoquée par le Propriétaire.");
  // A salt lookup for the deactivated account is refused. The upper-case "OPER" still matches it.
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/salt?identifiant=OPER").status, 403);

  // The applied list and the sessions are in the state file, without tokens.
  auto file = read_state_file(s.state_file());
  ASSERT_TRUE(file);
  // The state file lists the applied op_uuids in order, and no bearer token text appears anywhere
  // in it.
  EXPECT_EQ((*file)["applied_op_uuids"], Json({"op-a", "op-c", "op-e"}));
  EXPECT_EQ(dump_compact(*file).find(op), std::string::npos);
}

TEST(LanServer, JoinLoginLogoutAndOwnerRevocationOverHttp) {
  Running s;
  // A join code with a trailing space is still accepted, and the reply names the account the
  // invitation is for.
  auto joined = post(s.port, "/api/wifi/rejoindre", {{"code", "123456 "}, {"device_label", "x"}});
  EXPECT_EQ(joined.status, 200);
  EXPECT_EQ(joined.json()["identifiant"], "oper");
  // The identifier " Oper " is trimmed and matched without regard to case. The salt comes from the
  // test snapshot.
  auto salt = request(s.port, "GET", "/api/wifi/salt?identifiant=%20Oper%20");
  EXPECT_EQ(salt.json()["sel_hex"], std::string(32, '5'));
  Json body = login_body("oper");
  // Logging in with the invite code consumes the invitation, as the consommee status from collect
  // shows.
  body["code_invite"] = "123456";
  auto logged = post(s.port, "/api/wifi/login", body);
  ASSERT_EQ(logged.status, 200);
  std::string token = logged.json()["token"];
  Json changes = Json::parse(s.runtime->collect());
  EXPECT_EQ(changes["invitations_maj"][0]["statut"], "consommee");
  ASSERT_EQ(changes["sessions"].size(), 1u);
  // The stored session label is not the "x" sent to rejoindre.
  EXPECT_EQ(changes["sessions"][0]["device_label"], "Téléphone / Tablette Android");

  // Lower-case header name and scheme; the upper-case scheme is no token at all.
  auto lower = raw_request(s.port, "GET /api/wifi/snapshot HTTP/1.1\r\nauthorization: bearer " + token + "\r\n\r\n");
  EXPECT_EQ(lower.status, 200);
  auto upper = raw_request(s.port, "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: BEARER " + token + "\r\n\r\n");
  // An upper-case scheme is not read as a token, so the request counts as having none.
  EXPECT_EQ(upper.json()["erreur"], "Jeton de session manquant.");

  auto out = post(s.port, "/api/wifi/logout", Json::object(), token);
  // Logout answers exactly {"ok":true}. The logged-out token then gets the revoked message.
  EXPECT_EQ(out.body, R"({"ok":true})");
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", token).json()["erreur"],
            "Session révoquée par le Propriétaire.");

  std::string second = s.login("gest");
  // status() lists each session's handle under "token". After the logout, the only entry is gest's
  // session, which revoke then ends.
  std::string handle = s.status()["sessions"][0]["token"];
  s.runtime->revoke(handle);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", second).status, 401);
  EXPECT_TRUE(s.status()["sessions"].empty());
}

TEST(LanServer, SessionsAndAppliedChangesSurviveARestart) {
  TempDir shared_dir;
  Running s;
  std::string token = s.login("oper");
  std::string revoked = s.login("gest");
  post(s.port, "/api/wifi/mutate", upsert("op-x", {{"id", "n9"}}), token);
  // Revoking by the token value itself also works.
  s.runtime->revoke(revoked);
  s.runtime.reset();  // the process ends

  // A new runtime over the same directory reads the state file when it starts.
  s.runtime = s.make();
  auto started = s.runtime->start(s.port, dump_compact(lan_snapshot()));
  ASSERT_TRUE(started.ok());
  Json st = Json::parse(started.value());
  // Only the operator's session comes back; the revoked one was not kept.
  EXPECT_EQ(st["sessions"].size(), 1u);
  // Past the file's 3, by more than the last run could have answered since it saved it.
  EXPECT_EQ(st["revision"], 3 + kRevisionsPerRun);
  std::uint16_t port = st["port"];
  EXPECT_EQ(request(port, "GET", "/api/wifi/snapshot", "", token).status, 200);
  // After a restart, the revoked token is simply unknown, unlike the revoked message given within
  // a single run.
  EXPECT_EQ(request(port, "GET", "/api/wifi/snapshot", "", revoked).json()["erreur"], "Session inconnue ou expirée.");
  // The applied op_uuid is remembered across the restart, so the same change is again answered as
  // idempotent.
  EXPECT_EQ(post(port, "/api/wifi/mutate", upsert("op-x", {{"id", "n9"}}), token).json()["idempotent"], true);

  // A corrupt state file is no state file.
  s.runtime.reset();
  // A truncated JSON object, so the file can no longer be parsed.
  std::ofstream(s.state_file(), std::ios::trunc) << "{\"sessions\":";
  s.runtime = s.make();
  auto fresh = s.runtime->start(0, dump_compact(lan_snapshot()));
  ASSERT_TRUE(fresh.ok());
  // The corrupt file does not make start fail; the runtime starts with no sessions.
  EXPECT_TRUE(Json::parse(fresh.value())["sessions"].empty());
}

TEST(LanServer, AStartReadsTheStateFileOnlyOnceAnsweredSavesAreOnDisk) {
  // A disk slow enough that the owner's interface starts sharing again while an
  // answered login or change is still being written.
  struct SlowDisk {
    // slow turns on the 500 ms delay inside the write hook. entered reports that a write has
    // reached that delay.
    std::atomic<bool> slow{false};
    std::atomic<bool> entered{false};
  };
  enum class Kind { login, change };
  for (Kind kind : {Kind::login, Kind::change}) {
    auto disk = std::make_shared<SlowDisk>();
    // The hook delays only while slow is set and then writes the real file through
    // write_state_file.
    Running s(lan_snapshot(), 0, [disk](const fs::path& file, std::string_view content) {
      if (disk->slow.load()) {
        disk->entered.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      return write_state_file(file, content);
    });
    // The manager's login happens before the disk turns slow, so that save is already complete.
    std::string manager = s.login("gest");
    disk->slow.store(true);
    HttpReply reply;
    // This request stalls inside the slow save while the main thread restarts sharing.
    std::thread sender([&] {
      reply = kind == Kind::login ? post(s.port, "/api/wifi/login", login_body("oper"))
                                  : post(s.port, "/api/wifi/mutate", upsert("op-slow", {{"id", "n5"}}), manager);
    });
    // Waits at most 500 × 10 ms = 5 s for the save to begin.
    for (int i = 0; i < 500 && !disk->entered.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(disk->entered.load());
    // A start during the stalled save. The checks after the join show that the answered login or
    // change is neither lost nor undone by the state this start reads.
    ASSERT_TRUE(s.runtime->start(0, dump_compact(lan_snapshot())).ok());
    sender.join();
    disk->slow.store(false);
    // reply is read only after join, so the sender thread has finished writing it.
    ASSERT_EQ(reply.status, 200) << reply.body;
    if (kind == Kind::login) {
      EXPECT_EQ(request(s.port, "GET", "/api/wifi/snapshot", "", reply.json()["token"]).status, 200);
      // Two sessions: the manager's and the new operator's.
      EXPECT_EQ(s.status()["sessions"].size(), 2u);
    } else {
      auto again = post(s.port, "/api/wifi/mutate", upsert("op-slow", {{"id", "n5"}}), manager);
      EXPECT_EQ(again.json()["idempotent"], true) << "a change already answered is not applied twice";
    }
    auto file = read_state_file(s.state_file());
    ASSERT_TRUE(file);
    // The file on disk also holds the answered login or change.
    if (kind == Kind::login)
      EXPECT_EQ((*file)["sessions"].size(), 2u);
    else
      EXPECT_EQ((*file)["applied_op_uuids"], Json({"op-slow"}));
  }
}

TEST(LanServer, AChangeIsToldSavedOnlyOnceItIsOnDisk) {
  auto failing = std::make_shared<std::atomic<bool>>(false);
  Running s(lan_snapshot(), 0, [failing](const fs::path& file, std::string_view text) {
    // While failing is set, the hook reports failure without writing anything.
    return !failing->load() && write_state_file(file, text);
  });
  std::string token = s.login("gest");
  failing->store(true);  // the disk is full
  // Both attempts are refused with 503 and ok false: a change is not reported as saved until the
  // write succeeds.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto refused = post(s.port, "/api/wifi/mutate", upsert("op-disk", {{"id", "n7"}}), token);
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.json()["ok"], false);
  }
  failing->store(false);
  // The phone kept the change and sends it again: held in memory, now on disk too.
  auto retried = post(s.port, "/api/wifi/mutate", upsert("op-disk", {{"id", "n7"}}), token);
  EXPECT_EQ(retried.status, 200);
  // The retry finds the change already held in memory, so it is answered as idempotent, and this
  // time the save succeeds.
  EXPECT_EQ(retried.json()["idempotent"], true);
  auto file = read_state_file(s.state_file());
  ASSERT_TRUE(file);
  // Despite three sends, the file holds exactly one unconfirmed entry for op-disk.
  EXPECT_EQ((*file)["unconfirmed_mutations"].size(), 1u);
  EXPECT_EQ((*file)["unconfirmed_mutations"][0]["op_uuid"], "op-disk");
}

TEST(LanServer, SnapshotsThatCannotBeServedAreRefusedAndChangeNothing) {
  Running s;
  std::string token = s.login("gest");
  // 100000 nested arrays, far beyond the 256-level limit named in the expected message.
  const std::string deep = R"({"tables":{"fiches_reparations":[{"id":"x","v":)" + std::string(100000, '[') +
                           std::string(100000, ']') + "}]}}";
  struct Case {
    std::string text;
    std::string message;  // what follows "Snapshot JSON invalide : "
  } cases[] = {
      {"pas du json", "[json.exception.parse_error.101]"},
      {R"({"tables":{"fiches_reparations":[{"id":"x","prix":1e400}]}})", "[json.exception.out_of_range.406]"},
      {deep, "imbrication de plus de 256 niveaux"},
  };
  Json before = s.status();
  for (const auto& c : cases) {
    auto refused = s.runtime->update_snapshot(c.text);
    ASSERT_FALSE(refused.ok()) << c.message;
    // rfind with position 0 returning 0 checks that the error begins with the prefix.
    EXPECT_EQ(refused.error().rfind("Snapshot JSON invalide : " + c.message, 0), 0u) << refused.error();
  }
  // A start ignores such a snapshot (and then reads no state file either).
  ASSERT_TRUE(s.runtime->start(0, deep).ok());
  // The unchanged revision shows the rejected snapshot was not taken.
  EXPECT_EQ(s.status()["revision"], before["revision"]);

  auto seen = request(s.port, "GET", "/api/wifi/snapshot", "", token);
  ASSERT_EQ(seen.status, 200);
  // The served snapshot is still the original one, with record r1.
  EXPECT_EQ(seen.json()["tables"]["fiches_reparations"][0]["id"], "r1");
}

namespace {
// The exact body of every 429 refusal, for joins and logins alike.
const std::string kTooMany = R"({"erreur":"Trop de tentatives. Réessayez dans quelques minutes.","ok":false})";
Json code(const std::string& value) { return {{"code", value}, {"device_label", "x"}}; }
}  // namespace

TEST(LanAttemptLimits, WrongCodesRefuseTheirAddressForFifteenMinutes) {
  Running s;
  const std::string guesser = "127.0.0.2";
  // Each guess uses a distinct wrong code, and each is answered 404.
  auto guess = [&](int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(post_from(guesser, s.port, "/api/wifi/rejoindre", code("00000" + std::to_string(i))).status, 404);
  };
  // Failures older than fifteen minutes no longer count.
  guess(9);
  // An advance of exactly kAttemptWindowMs is enough for the first nine failures to stop counting.
  s.clock.advance(kAttemptWindowMs);
  guess(9);
  // A right code with nine failures in the window still passes, and it does not erase them: the
  // single failure after it is the tenth, which brings the refusal.
  EXPECT_EQ(post_from(guesser, s.port, "/api/wifi/rejoindre", code("123456")).status, 200);  // nine in the window
  guess(1);                                                                                  // the tenth

  auto refused = post_from(guesser, s.port, "/api/wifi/rejoindre", code("123456"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.head.substr(0, 31), "HTTP/1.1 429 Too Many Requests\r");
  EXPECT_EQ(refused.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(refused.body, kTooMany);
  // The refusal applies to one source address only.
  EXPECT_EQ(post_from("127.0.0.3", s.port, "/api/wifi/rejoindre", code("123456")).status, 200) << "other devices go on";

  // The refusal lasts kAttemptRefusalMs: one millisecond short it still holds, and at the full
  // length the address is accepted again.
  s.clock.advance(kAttemptRefusalMs - 1);
  EXPECT_EQ(post_from(guesser, s.port, "/api/wifi/rejoindre", code("123456")).status, 429);
  s.clock.advance(1);
  EXPECT_EQ(post_from(guesser, s.port, "/api/wifi/rejoindre", code("123456")).status, 200);
}

TEST(LanAttemptLimits, FiftyWrongCodesInAllVoidEveryUsableInvitation) {
  Json snap = lan_snapshot();
  // A second active invitation, plus one already consumed. Both active codes are voided later on.
  snap["invitations"].push_back(
      {{"code", "654321"}, {"collaborateur_id", "c-gest"}, {"statut", "active"}, {"expire_le_ms", 0}});
  snap["invitations"].push_back({{"code", "111111"}, {"collaborateur_id", "c-gest"}, {"statut", "consommee"}});
  Running s(snap);
  int failures = 0;
  auto fail_from = [&](const std::string& source, int n) {
    // failures both counts the wrong codes and keeps each of them different.
    for (int i = 0; i < n; ++i, ++failures)
      ASSERT_EQ(post_from(source, s.port, "/api/wifi/rejoindre", code("9" + std::to_string(failures))).status, 404);
  };
  // Four addresses with ten failures each make 40. Every one of them is still answered 404.
  for (int device = 11; device <= 14; ++device) fail_from("127.0.0." + std::to_string(device), 10);
  // Nine more bring the total to 49, one below the threshold.
  fail_from("127.0.0.15", 9);
  ASSERT_EQ(failures, 49);
  EXPECT_EQ(post_from("127.0.0.16", s.port, "/api/wifi/rejoindre", code("123456")).status, 200);  // now reserved

  // The 50th failure overall, sent from an address that has just succeeded.
  fail_from("127.0.0.16", 1);  // the fiftieth
  // Both codes that were usable before are now refused with 400 as cancelled.
  for (const char* voided : {"123456", "654321"}) {
    auto r = post_from("127.0.0.17", s.port, "/api/wifi/rejoindre", code(voided));
    EXPECT_EQ(r.status, 400) << voided;
    EXPECT_EQ(r.json()["erreur"], "Cette invitation a été annulée.") << voided;
  }
  Json changes = Json::parse(s.runtime->collect());
  std::vector<std::string> statuts;
  for (const auto& inv : changes["invitations_maj"]) statuts.push_back(inv["statut"]);
  // The update list holds the two voided invitations as annulee and one invitation as consommee.
  EXPECT_EQ(statuts, (std::vector<std::string>{"annulee", "annulee", "consommee"}));
  // The owner stored them and confirms.
  Json confirmed = Json::parse(s.runtime->confirm({}, std::nullopt, changes["invitations_jeton"].get<std::uint64_t>()));
  EXPECT_EQ(confirmed["ok"], true);

  // The owner hands out a new code: the count started anew, and it works.
  Json fresh = lan_snapshot();
  fresh["invitations"][0]["code"] = "222333";
  ASSERT_TRUE(s.runtime->update_snapshot(dump_compact(fresh)).ok());
  EXPECT_EQ(post_from("127.0.0.17", s.port, "/api/wifi/rejoindre", code("222333")).status, 200);
}

TEST(LanAttemptLimits, WrongSecretsRefuseTheirIdentifierForFifteenMinutesAndNothingIsSaved) {
  Running s;
  // Builds n copies of a login body whose pin hash or password hash is replaced by hex64('9').
  auto wrong = [](const std::string& identifiant, int n, bool pin) {
    Json body = login_body(identifiant);
    body[pin ? "pin_hash_hex" : "mot_de_passe_hash_hex"] = hex64('9');
    return std::vector<Json>(static_cast<std::size_t>(n), body);
  };
  auto send_all = [&](const std::vector<Json>& bodies) {
    for (const auto& body : bodies) ASSERT_EQ(post(s.port, "/api/wifi/login", body).status, 401);
  };
  send_all(wrong("oper", 9, true));
  // A successful login clears the nine earlier failures.
  s.login("oper");  // a success forgets the failures
  send_all(wrong("oper", 5, true));
  // " OPER " counts against the same account as "oper". Five wrong pins plus five wrong passwords
  // make ten.
  send_all(wrong(" OPER ", 5, false));  // the same identifier, wrong passwords count too
  // After ten failures, even correct credentials are refused with 429.
  auto refused = post(s.port, "/api/wifi/login", login_body("oper"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, kTooMany);
  EXPECT_EQ(post(s.port, "/api/wifi/login", login_body("gest")).status, 200) << "other accounts go on";
  // Unknown identifiers protect nothing: they are answered as ever, never refused.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(post(s.port, "/api/wifi/login", login_body("personne")).json()["erreur"],
              "Identifiant introuvable sur l'appareil maître.");

  // One millisecond before the refusal ends, the account is still refused.
  s.clock.advance(kAttemptRefusalMs - 1);
  EXPECT_EQ(post(s.port, "/api/wifi/login", login_body("oper")).status, 429);
  // Ten wrong pins for gest are each answered 401; the tenth failure itself is not refused.
  send_all(wrong("gest", 10, true));

  // Nothing of it is in the state file: a restart of the program forgets it.
  auto file = read_state_file(s.state_file());
  ASSERT_TRUE(file);
  std::vector<std::string> members;
  for (const auto& [name, value] : file->items()) members.push_back(name);
  // The file holds exactly these members, none of which records failed attempts or refusals.
  EXPECT_EQ(members, (std::vector<std::string>{"applied_op_uuids", "comptes_jeton", "comptes_maj", "invitations_jeton",
                                               "invitations_maj", "revision", "sessions", "unconfirmed_mutations"}));
  // After a restart both accounts log in, so the refusals and failure counts lived only in memory.
  s.runtime.reset();
  s.runtime = s.make();
  auto started = s.runtime->start(s.port, dump_compact(lan_snapshot()));
  ASSERT_TRUE(started.ok());
  std::uint16_t port = Json::parse(started.value())["port"];
  EXPECT_EQ(post(port, "/api/wifi/login", login_body("gest")).status, 200);
  EXPECT_EQ(post(port, "/api/wifi/login", login_body("oper")).status, 200);
}

TEST(LanServer, WireLimitsOversizedHeadLargeBodyAndSilentPeers) {
  Running s;
  // A head still open past 64 KiB: closed without an answer.
  auto oversized = raw_request(s.port, "GET / HTTP/1.1\r\nX-Pad: " + std::string(70000, 'a'));
  EXPECT_FALSE(oversized.answered);
  EXPECT_EQ(oversized.body, "");

  // Content-Length 10 000 000: exactly 4 MiB are read. The 4 MiB hold a valid change
  // padded with spaces; the bytes after it would break the JSON if they were read.
  std::string token = s.login("gest");
  std::string json = dump_compact(upsert("op-big", {{"id", "big"}}));
  // The body is exactly 4194304 bytes: valid JSON padded with spaces, followed by garbage.
  // Content-Length claims 10000000.
  std::string body = json + std::string(4194304 - json.size(), ' ') + "GARBAGE-AFTER-THE-LIMIT";
  auto big = raw_request(s.port, "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + token +
                                     "\r\nContent-Length: 10000000\r\n\r\n" + body);
  // Success shows that reading stopped at 4 MiB, before the garbage.
  EXPECT_EQ(big.status, 200) << big.body;
  EXPECT_EQ(big.json()["record"]["id"], "big");

  // Fewer words than a request line needs.
  EXPECT_EQ(raw_request(s.port, "GARBAGE\r\n\r\n").status, 400);

  // A peer that sends half a head and waits is dropped after the 5 s time-out, unanswered.
  int fd = connect_local(s.port);
  // Sends a request line with no end of head, then stays silent.
  send_bytes(fd, "GET / HTTP/1.1\r\n");
  auto start = std::chrono::steady_clock::now();
  auto silent = read_reply(fd);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(silent.answered);
  // The bounds leave room for scheduling around the 5 s time-out.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LT(waited, std::chrono::milliseconds(12000));
}

TEST(LanServer, FilesNeverComeFromOutsideTheDistFolder) {
  Running s;
  fs::create_directories(s.dir.path / "dist" / "assets");
  std::ofstream(s.dir.path / "dist" / "index.html") << "<html><head><title>x</title></head></html>";
  std::ofstream(s.dir.path / "dist" / "assets" / "app.js") << "console.log(1)";
  // This file sits one level above dist, where every traversal below tries to reach it.
  std::ofstream(s.dir.path / "secret.txt") << "top secret";
  auto page = request(s.port, "GET", "/rejoindre-equipe?invite=123456");
  EXPECT_EQ(page.status, 200);
  // A path with no matching file is served from index.html, with the host meta tag inserted just
  // before </head>.
  EXPECT_NE(page.body.find(R"(<meta name="kovari-wifi-host" content="1" /></head>)"), std::string::npos);
  auto js = request(s.port, "HEAD", "/assets/app.js");
  // The content type follows the .js extension.
  EXPECT_EQ(js.header("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_EQ(js.body, "console.log(1)");
  // Plain dot segments, percent-encoded dots, an encoded slash, an encoded backslash and a leading
  // double slash all get a plain 404 "Not Found".
  for (const char* target : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt",
                             "/assets/%2E%2E%2F%2E%2E%2Fsecret.txt", "/..%5csecret.txt", "//../secret.txt"}) {
    auto r = request(s.port, "GET", target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "Not Found") << target;
  }
  auto options = request(s.port, "OPTIONS", "/n-importe-quoi");
  // OPTIONS on any path gets 204 with an empty body.
  EXPECT_EQ(options.status, 204);
  EXPECT_EQ(options.header("Content-Length"), "0");
  // DELETE on an API path is answered 405.
  EXPECT_EQ(request(s.port, "DELETE", "/api/wifi/mutate").status, 405);
}

TEST(LanServer, TheDeepestAcceptedBodyIsServedAndADeeperOneCountsAsEmpty) {
  Running s;
  std::string token = s.login("gest");
  // Builds a mutation whose record field v holds depth nested arrays around the number 1.
  auto nested = [](int depth) {
    std::string value =
        std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']');
    return R"({"op_uuid":"deep-)" + std::to_string(depth) +
           R"(","type":"upsert","table":"fiches_reparations","record":{"id":"d","v":)" + value + "}}";
  };
  // Object + record + 254 arrays = 256 levels: accepted, stored and written back whole.
  auto ok = request(s.port, "POST", "/api/wifi/mutate", nested(kMaxBodyDepth - 2), token);
  ASSERT_EQ(ok.status, 200);
  // The reply echoes the record, so its own depth is again kMaxBodyDepth.
  EXPECT_EQ(nesting_depth(ok.body), kMaxBodyDepth);
  auto seen = request(s.port, "GET", "/api/wifi/snapshot", "", token);
  // A snapshot holding the deepest accepted record can still be served.
  EXPECT_EQ(seen.status, 200);
  // One level deeper, the body counts as empty, so table and op_uuid are missing and the reply is
  // the incomplete-parameters 400.
  auto deeper = request(s.port, "POST", "/api/wifi/mutate", nested(kMaxBodyDepth - 1), token);
  EXPECT_EQ(deeper.status, 400);
  EXPECT_EQ(deeper.json()["erreur"], "Paramètres de mutation incomplets (table/op_uuid).");
}
