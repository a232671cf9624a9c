#pragma once
// The LAN server's route table: API routes over the one locked state, and the user
// interface files (embedded set first, then the dist folder) for collaborators' browsers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/assets/asset_set.hpp"
#include "core/lan/http.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/wifi_state.hpp"

namespace kovari::lan {

inline constexpr std::string_view kHostMarker = R"(<meta name="kovari-wifi-host" content="1" />)";

/** What the routes share: the state behind its lock, the clock and where files come from. */
struct ServerContext {
  std::mutex mutex;
  WifiState state;
  std::function<std::int64_t()> now_ms;
  std::optional<std::filesystem::path> data_root;  // nothing: no state file
  const assets::AssetSet* assets = nullptr;        // embedded user interface, if any
  std::filesystem::path dist_dir = "../dist";
  std::function<std::optional<std::string>()> make_token;
  StateFileWriter state_file;
};

/** Takes what the state file must hold (caller holds the lock); pass the result to `finish_save`. */
std::uint64_t begin_save(ServerContext& context);
/** Writes it (caller has released the lock); returns once it is on disk. */
void finish_save(ServerContext& context, std::uint64_t ticket);

/**
 * Answers one request. An API route takes the lock once, after the request was read,
 * and releases it once its answer is built; file serving takes no lock.
 */
http::Response respond(ServerContext& context, const http::Request& request);

// Pieces of the file serving, tested on their own.
bool is_page_path(std::string_view path);
/** The file name of a request path (leading "/" removed), or nothing when it could leave the folder. */
std::optional<std::string> safe_file_name(std::string_view path);
std::string content_type_for(std::string_view file_name);
/** Inserts the host marker before the first "</head>", or at the end. */
std::string mark_page(std::string_view html);

}  // namespace kovari::lan
