#pragma once
// "wifi_state.json": the sessions, the applied operation list, the revision and what
// the owner has not confirmed yet (collaborators' changes, changed accounts and
// invitations), kept across restarts and power cuts under the per-user local data folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/commands/durable_file.hpp"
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
 * Writes the state file durably: folders made as needed (private to the user), the
 * bytes written to a private temporary file beside it, synced, and renamed over the
 * old one, the folder synced; so a crash or a power cut leaves the old file or the
 * new one, never half of one. False when it could not.
 */
bool write_state_file(const std::filesystem::path& file, std::string_view text,
                      const FileCalls& calls = system_file_calls());
bool write_state_file(const std::filesystem::path& file, const WifiState& state);

/**
 * Saves the state file without holding the state lock during the disk work.
 * `take` (called under the state lock) copies what must be saved and gives it a
 * number; `flush` (called after the lock is released, before answering) returns
 * once a file at least that new is on disk, and tells whether it is. Saves that pile
 * up under load are written once, newest first: the file always ends with the newest state.
 */
class StateFileWriter {
 public:
  /** Writes one file's content; false when it could not. */
  using WriteFile = std::function<bool(const std::filesystem::path& file, std::string_view text)>;
  /** `write` defaults to `write_state_file`; tests hand in slow or failing writers. */
  explicit StateFileWriter(WriteFile write = {});

  std::uint64_t take(const std::optional<std::filesystem::path>& file, const WifiState& state);
  /** True once the state taken under `ticket` is on disk (0: nothing to save). */
  bool flush(std::uint64_t ticket);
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
    StateFileContent content;
  };
  std::mutex pending_mutex_;  // innermost lock: guards the two members below
  std::uint64_t taken_ = 0;
  std::optional<Pending> pending_;
  std::mutex write_mutex_;  // one writer at a time
  std::uint64_t written_ = 0;
  bool written_ok_ = true;  // whether the newest write reached the disk
};

}  // namespace kovari::lan
