#pragma once
// The window of the browser shell: the system's browser (Microsoft Edge on Windows,
// Chrome as a fallback; Chromium on Linux) in application mode, on a profile of the
// program's own.
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace kovari::platform {

struct AppWindowOptions {
  std::string url;
  std::filesystem::path profile_dir;  // the browser's data: IndexedDB and the rest, apart from the user's browsing
  int width = 0;
  int height = 0;
};

class AppBrowser {
 public:
  virtual ~AppBrowser() = default;
  /** Waits until the browser started by `open_app_window` has ended (its window closed). */
  virtual void wait() = 0;
};

/** Starts the browser on `options.url`; fails with a French text that says what to install. */
Result<std::unique_ptr<AppBrowser>> open_app_window(const AppWindowOptions& options);

/** Opens `url` once more in the running browser (which brings its window forward); errors ignored. */
void reopen_app_window(const AppWindowOptions& options);

/** Tells the user why the program cannot start, in a message box (Windows) or on the terminal only. */
void show_error_box(const std::string& title, const std::string& message);

}  // namespace kovari::platform
