#pragma once
// `WifiRuntime`: the LAN sharing of the owner's device. A running flag, the shared
// state behind one lock, and a fixed set of reused worker threads that take the
// connections of the listening socket themselves, each serving one connection at a
// time from start to end. Built once at start, not running; the native commands
// drive it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/lan/routes.hpp"
#include "core/result.hpp"

namespace kovari::lan {

/** Addresses "connected" to (never sent to) to learn which local address routes to the LAN. */
std::vector<std::string> default_probes();

/** The first usable address given by `local_address_for` over the probes, else "127.0.0.1". */
std::string discover_local_address(
    const std::vector<std::string>& probes,
    const std::function<std::optional<std::string>(const std::string&)>& local_address_for);

/** Milliseconds since 1970-01-01 UTC from the system clock. */
std::int64_t system_now_ms();

/** Bounds of the server under load and attack; tests shorten them. */
struct ServerLimits {
  /** The whole request head must have arrived this long after the accept. */
  std::chrono::milliseconds head_deadline{10'000};
  /** The whole body must have arrived this long after the head. */
  std::chrono::milliseconds body_deadline{30'000};
  /** The whole answer must have been written this long after it began. */
  std::chrono::milliseconds answer_deadline{30'000};
  /** Connections served at once, one worker thread each (fewer under a low open-file limit). */
  std::size_t max_connections = 256;
};

struct WifiOptions {
  std::function<std::int64_t()> now_ms = system_now_ms;
  std::vector<std::string> probes = default_probes();
  std::optional<std::filesystem::path> data_root;  // nothing: no state file
  const assets::AssetSet* assets = nullptr;
  std::filesystem::path dist_dir = "../dist";
  StateFileWriter::WriteFile write_state_file;  // nothing: the real file (tests slow it down)
  ServerLimits limits;
};

inline constexpr std::uint16_t kDefaultPort = 47820;
inline constexpr unsigned kPortsTried = 10;

class WifiRuntime {
 public:
  explicit WifiRuntime(WifiOptions options = {});
  ~WifiRuntime();
  WifiRuntime(const WifiRuntime&) = delete;
  WifiRuntime& operator=(const WifiRuntime&) = delete;

  /** Takes in the snapshot and the state file, then listens (unless already running); the status record. */
  Result<std::string> start(unsigned port, const std::string& snapshot_json);
  /** Stops accepting; waits until no thread waits on the listening socket, so the port is free on return. */
  void stop();
  std::string status();
  /** `{"ok":true,"revision":n}` or "Snapshot JSON invalide : ..." */
  Result<std::string> update_snapshot(const std::string& snapshot_json);
  /** What changed since the last snapshot (see `apply_snapshot_changes`); answers the new revision. */
  Result<std::string> update_snapshot_changes(const std::string& changes_json);
  /** The changes to store, without removing them (`confirm` does). */
  std::string collect();
  /** `{"ok":true,"restantes":n,"revision":n}`: drops the confirmed changes, clears flags whose counter still matches.
   */
  std::string confirm(const std::set<std::string>& op_uuids, std::optional<std::uint64_t> accounts_counter,
                      std::optional<std::uint64_t> invitations_counter);
  void revoke(const std::string& token);
  /** Counter printer jobs that phones sent, for the owner's window to print. */
  PrintJobs& print_jobs();

  bool running() const;
  /** Connections accepted and not yet closed (tests wait for 0). */
  int connections_in_flight() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kovari::lan
