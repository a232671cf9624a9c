#pragma once
// What the program asks of any desktop window shell. Backend types (GTK, WebKit,
// WebView2) never appear here.
#include <filesystem>
#include <memory>
#include <string>

#include "core/assets/asset_set.hpp"
#include "core/commands/dispatcher.hpp"
#include "core/result.hpp"

namespace kovari::shell {

/** Everything the shell needs, built once before the window opens. */
struct AppContext {
  const assets::AssetSet* assets = nullptr;
  std::string content_security_policy;
  std::filesystem::path web_data_dir;   // IndexedDB, localStorage: kept across restarts
  std::filesystem::path web_cache_dir;  // disposable
  std::string icon_png;                 // window icon, decompressed
};

class Shell {
 public:
  virtual ~Shell() = default;
  /** Opens the window "main", loads the start page and runs the event loop until the window closes. */
  Result<void> run(const AppContext& context, const CommandDispatcher& commands);
  /**
   * Brings the window to the front (a later start of the program asks for it).
   * Callable from any thread, before or while `run` runs; `activation_token` is the
   * desktop's token of that later start, empty when there is none.
   */
  void bring_to_front(const std::string& activation_token);

 protected:
  virtual Result<void> run_impl(const AppContext& context, const CommandDispatcher& commands) = 0;
  virtual void bring_to_front_impl(const std::string& activation_token) = 0;
};

/** The backend chosen at build time. */
std::unique_ptr<Shell> create_shell();

/** Tells the user why the program cannot start, in a dialog when a display is there. */
void show_start_error(const std::string& message);

/** The program's own folder under the user's local data folder: the web view's data, the instance lock. */
std::filesystem::path program_data_dir(const std::filesystem::path& local_data);

/** Builds the context; fails when the embedded start page is missing or unreadable. */
Result<AppContext> build_app_context(const assets::AssetSet& assets, const std::filesystem::path& local_data,
                                     const std::filesystem::path& cache);

}  // namespace kovari::shell
