#pragma once
// The LAN server's route table: API routes over the one locked state, and the user
// interface files (embedded set first, then the dist folder) for collaborators' browsers.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/assets/asset_set.hpp"
#include "core/lan/http.hpp"
#include "core/lan/print_jobs.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/wifi_state.hpp"

namespace kovari::lan {

inline constexpr std::string_view kHostMarker = R"(<meta name="kovari-wifi-host" content="1" />)";

/** What the routes read and never change: the clock, where files come from, how tokens are made. */
struct ServerSettings {
  std::function<std::int64_t()> now_ms;
  std::optional<std::filesystem::path> data_root;  // nothing: no state file
  const assets::AssetSet* assets = nullptr;        // embedded user interface, if any
  std::filesystem::path dist_dir = "../dist";
  std::function<std::optional<std::string>()> make_token;
  StateFileWriter::WriteFile write_state_file;  // nothing: the real file
  std::shared_ptr<PrintJobs> print_jobs;        // nothing: no phone printing
};

/**
 * The shared LAN state behind its one lock, and the state file that keeps part of it.
 * Every rule runs on the locked state through one of the methods below; a rule that
 * asks for a save has its content taken under the lock and written after the lock is
 * released, before its caller answers. Whoever reads the file first waits for the
 * saves already taken, so that nothing newer in memory is replaced by an older file.
 */
class ServerContext {
 public:
  explicit ServerContext(ServerSettings settings, WifiState initial = {});
  ServerContext(const ServerContext&) = delete;
  ServerContext& operator=(const ServerContext&) = delete;

  const ServerSettings& settings() const { return settings_; }
  std::int64_t now_ms() const { return settings_.now_ms(); }

  /** Runs a route rule `(WifiState&, now) -> Answer`; a save it asks for is on disk on return. */
  template <class Rule>
  Answer answer(Rule&& rule) {
    Answer answer;
    std::uint64_t save = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answer = rule(state_, settings_.now_ms());
      if (answer.save_state) save = take_save();
    }
    // The answer and the saved content are copies: the disk and the socket need no lock.
    bool saved = state_file_.flush(save);
    // A change is told saved only once it is on disk; its sender keeps it and tries again.
    if (answer.durable && !saved) return save_failed();
    return answer;
  }

  /**
   * Runs `(WifiState&, now) -> T` on the locked state: reads, and the changes that the
   * state file does not keep (snapshot, address). Never for a change the file keeps:
   * those go through `answer`.
   */
  template <class Operation>
  auto with_state(Operation&& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    return operation(state_, settings_.now_ms());
  }

  /**
   * A start's first step: applies the snapshot, then takes in the state file (live
   * sessions, applied operations, a larger revision) once every pending save is on disk.
   */
  void take_in_snapshot_and_state_file(const Json& snapshot);

 private:
  std::uint64_t take_save();

  const ServerSettings settings_;
  std::mutex mutex_;
  WifiState state_;
  StateFileWriter state_file_;
};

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
