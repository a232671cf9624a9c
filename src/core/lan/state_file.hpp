#pragma once
// "wifi_state.json": the sessions, the applied operation list and the revision,
// kept across restarts under the per-user local data folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/host_environment.hpp"
#include "core/lan/wifi_state.hpp"

namespace kovari::lan {

/**
 * The folder that holds the state file's own folders: the local data folder when the
 * user has one ($XDG_DATA_HOME or a home folder). Without either there is no state
 * file: a shared temporary folder is no place for session records.
 */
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

}  // namespace kovari::lan
