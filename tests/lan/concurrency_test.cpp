// Many collaborators change records at once while the owner's side collects the
// changes and pushes snapshots: every accepted change is collected exactly once.
// Also built with ThreadSanitizer (tests/lan/run_sanitized.sh).
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/lan/state_file.hpp"
#include "core/lan/wifi_runtime.hpp"
#include "lan_test_support.hpp"

using namespace kovari::lan;
using namespace kovari::lan::testing;

// Eight client threads send 30 changes each over HTTP while one owner thread keeps collecting,
// confirming and republishing. Afterwards the accepted, collected and saved sets of op_uuid must
// all be equal, with nothing collected twice.
TEST(LanConcurrency, NoChangeIsLostOrDuplicatedWhileTheOwnerCollectsAndRepublishes) {
  TempDir dir;
  ManualClock clock;
  WifiOptions options;
  options.now_ms = clock.fn();
  options.probes = {};
  options.data_root = dir.path;
  WifiRuntime runtime(std::move(options));
  // Started on one free port with the base snapshot; the reply is JSON whose port field every
  // request below uses.
  auto started = runtime.start(free_port_range(1), dump_compact(lan_snapshot()));
  ASSERT_TRUE(started.ok()) << started.error();
  std::uint16_t port = Json::parse(started.value())["port"];

  constexpr int kClients = 8;
  constexpr int kChanges = 30;
  std::mutex mu;
  std::set<std::string> accepted;  // answered 200 and not idempotent
  std::vector<std::string> failures;
  // Counts replies flagged idempotent, which the duplicate sends below produce; such replies never
  // enter accepted.
  std::atomic<int> idempotent{0};
  std::atomic<bool> clients_done{false};

  // Odd k logs in as gest and even k as oper, so both roles change records at once. A failed login
  // ends that client with no changes, which the size check at the end then also catches.
  auto client = [&](int k) {
    auto login = post(port, "/api/wifi/login", login_body(k % 2 ? "gest" : "oper"));
    if (login.status != 200) {
      std::lock_guard<std::mutex> l(mu);
      failures.push_back("login " + std::to_string(login.status));
      return;
    }
    std::string token = login.json()["token"];
    for (int i = 0; i < kChanges; ++i) {
      // Each op_uuid is unique per client and change: k=3, i=12 gives c3-12. The ids rec-3-0 to
      // rec-3-3 make each record upserted many times.
      std::string op = "c" + std::to_string(k) + "-" + std::to_string(i);
      Json m = {{"op_uuid", op},
                {"type", "upsert"},
                {"table", "fiches_reparations"},
                {"record", {{"id", "rec-" + std::to_string(k) + "-" + std::to_string(i % 4)}, {"n", i}}}};
      // For odd k, i = 6, 13, 20 and 27 become deletes of the same id rec-x, so four clients
      // delete one record concurrently.
      if (k % 2 && i % 7 == 6)
        m = {{"op_uuid", op}, {"type", "delete"}, {"table", "fiches_reparations"}, {"id", "rec-x"}};
      // i = 0, 5, 10, 15, 20 and 25 send the same op twice, 48 resends in all. Whatever the order
      // of replies, a second plain 200 for one op is recorded as a failure.
      for (int send = 0; send < (i % 5 == 0 ? 2 : 1); ++send) {  // some changes are sent twice
        auto r = post(port, "/api/wifi/mutate", m, token);
        std::lock_guard<std::mutex> l(mu);
        if (r.status != 200) {
          failures.push_back(op + " -> " + std::to_string(r.status) + " " + r.body);
        } else if (r.json().value("idempotent", false)) {
          ++idempotent;
        } else if (!accepted.insert(op).second) {
          failures.push_back(op + " accepted twice");
        }
      }
      // Every tenth change also reads the snapshot, adding concurrent readers; those replies are
      // not checked.
      if (i % 10 == 0) request(port, "GET", "/api/wifi/snapshot", "", token);
    }
  };

  std::vector<std::string> collected;
  std::map<std::string, Json> owner_store;  // what the owner's record store would hold
  auto owner = [&] {
    auto pull = [&] {
      // Collect, store, confirm what was stored, then push: the owner's cycle.
      Json changes = Json::parse(runtime.collect());
      std::set<std::string> stored;
      // owner_store replays the changes in collected order; an upsert replaces any record with the
      // same id.
      for (const auto& m : changes["mutations"]) {
        collected.push_back(m["op_uuid"]);
        stored.insert(m["op_uuid"].get<std::string>());
        if (m["type"] == "upsert")
          owner_store[m["record"]["id"]] = m["record"];
        else
          owner_store.erase(m["id"].get<std::string>());
      }
      Json confirmed = Json::parse(runtime.confirm(stored, std::nullopt, std::nullopt));
      EXPECT_EQ(confirmed["ok"], true);
      Json snap = lan_snapshot();
      // The pushed snapshot is the base snapshot plus every stored record.
      for (const auto& [id, record] : owner_store) snap["tables"]["fiches_reparations"].push_back(record);
      ASSERT_TRUE(runtime.update_snapshot(dump_compact(snap)).ok());
      EXPECT_TRUE(Json::parse(runtime.status()).contains("sessions"));
    };
    while (!clients_done.load()) {
      pull();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last pull after the clients finish picks up changes accepted after the previous pass.
    // collected and owner_store are touched by this thread only.
    pull();
  };

  std::thread owner_thread(owner);
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) clients.emplace_back(client, k);
  for (auto& t : clients) t.join();
  clients_done.store(true);
  owner_thread.join();

  EXPECT_TRUE(failures.empty()) << failures.front();
  // 8 × 30 = 240 distinct op_uuid must each be accepted once.
  EXPECT_EQ(accepted.size(), static_cast<std::size_t>(kClients * kChanges));
  EXPECT_GT(idempotent.load(), 0);
  std::set<std::string> unique(collected.begin(), collected.end());
  EXPECT_EQ(unique.size(), collected.size()) << "a change was collected twice";
  // Equality shows that no accepted change went uncollected and that nothing was collected without
  // being accepted.
  EXPECT_EQ(unique, accepted);

  // Saves that raced each other left the newest one on disk: every accepted change is in it.
  auto file = read_state_file(dir.path / "KOVARI" / "com.kovari.trelix" / "wifi_state.json");
  ASSERT_TRUE(file);
  std::set<std::string> saved((*file)["applied_op_uuids"].begin(), (*file)["applied_op_uuids"].end());
  EXPECT_EQ(saved, accepted);

  // What the collaborators now read is what the owner stored.
  auto token = post(port, "/api/wifi/login", login_body("gest")).json()["token"].get<std::string>();
  auto seen = request(port, "GET", "/api/wifi/snapshot", "", token).json();
  // This read comes after the final update_snapshot, so a fresh gest session must see every record
  // the owner stored.
  EXPECT_EQ(seen["tables"]["fiches_reparations"].size(), owner_store.size() + 1);  // + the snapshot's own r1
  runtime.stop();
  // Waits at most 300 × 10 ms = 3 s for connections still in flight after stop.
  for (int i = 0; i < 300 && runtime.connections_in_flight() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(runtime.connections_in_flight(), 0);
}
