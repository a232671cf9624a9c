#pragma once
// "wifi_state.json": the sessions, the applied operation list and the revision,
// kept across restarts under the per-user local data folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/host_environment.hpp"
#include "core/lan/wifi_state.hpp"

namespace kovari::lan {

/** The folder that holds the state file's own folders: the local data folder, or nothing (no state file). */
std::optional<std::filesystem::path> state_data_root(const HostEnvironment& env);

/** data root / "KOVARI" / cleaned package identifier / "wifi_state.json". */
std::optional<std::filesystem::path> state_file_path(const std::optional<std::filesystem::path>& data_root,
                                                     std::string_view identifiant_paquet);

/** Reads the file as JSON; nothing when it is missing, unreadable or not JSON. */
std::optional<Json> read_state_file(const std::filesystem::path& file);

/**
 * Writes the three-member object: folders made as needed, the text written to a
 * private temporary file beside it and renamed over the old one, so that a crash
 * never leaves half a file. Errors are ignored (false tells a test).
 */
bool write_state_file(const std::filesystem::path& file, const WifiState& state);
bool write_state_file(const std::filesystem::path& file, const Json& content);

/**
 * Saves the state file without holding the state lock during the disk work.
 * `take` (called under the state lock) copies what must be saved and gives it a
 * number; `flush` (called after the lock is released, before answering) returns
 * once a file at least that new is on disk. Saves that pile up under load are
 * written once, newest first: the file always ends with the newest state.
 */
class StateFileWriter {
 public:
  /** Writes one file's content; false when it could not. */
  using WriteFile = std::function<bool(const std::filesystem::path& file, const Json& content)>;
  /** `write` defaults to `write_state_file`; tests hand in slow or failing writers. */
  explicit StateFileWriter(WriteFile write = {});

  std::uint64_t take(const std::optional<std::filesystem::path>& file, const WifiState& state);
  void flush(std::uint64_t ticket);
  /**
   * Returns once every save taken so far is on disk. Called under the state lock
   * (so nothing new is taken meanwhile) by whoever reads the file.
   */
  void flush_taken();

 private:
  WriteFile write_;
  struct Pending {
    std::uint64_t number = 0;
    std::filesystem::path file;
    Json content;
  };
  std::mutex pending_mutex_;  // innermost lock: guards the two members below
  std::uint64_t taken_ = 0;
  std::optional<Pending> pending_;
  std::mutex write_mutex_;  // one writer at a time
  std::uint64_t written_ = 0;
};

}  // namespace kovari::lan
