// The browser shell on Linux (tests and trials): Chromium in application mode.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/app_browser.hpp"

extern char** environ;

namespace kovari::platform {

namespace {

// Builds Chromium's command line. "--app" opens the URL without browser controls, and the separate
// profile folder keeps this window's data apart. The size is "width,height", so 800 and 600 give
// "--window-size=800,600".
std::vector<std::string> arguments(const AppWindowOptions& o) {
  return {"chromium",
          "--app=" + o.url,
          "--user-data-dir=" + o.profile_dir.string(),
          "--window-size=" + std::to_string(o.width) + "," + std::to_string(o.height),
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-sync"};
}

Result<pid_t> start(const AppWindowOptions& options) {
  auto args = arguments(options);
  std::vector<char*> argv;
  // argv points into the strings held by `args`, so `args` must outlive the spawn call. The
  // trailing null ends the list, as exec requires.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for "chromium" and returns the error number itself instead of
  // setting errno, hence strerror(rc) below.
  int rc = ::posix_spawnp(&pid, "chromium", nullptr, nullptr, argv.data(), environ);
  if (rc != 0)
    return Error{"Chromium est introuvable ou ne démarre pas (" + std::string(std::strerror(rc)) +
                 ") : installez le paquet « chromium », puis relancez KOVARI Trelix."};
  return pid;
}

class ChromiumProcess final : public AppBrowser {
 public:
  explicit ChromiumProcess(pid_t pid) : pid_(pid) {}
  void wait() override {
    int status;
    // Only an interrupting signal restarts the wait; any other waitpid failure ends it as well.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  pid_t pid_;
};

}  // namespace

Result<std::unique_ptr<AppBrowser>> open_app_window(const AppWindowOptions& options) {
  auto started = start(options);
  if (!started) return Error{started.error()};
  return std::unique_ptr<AppBrowser>(std::make_unique<ChromiumProcess>(started.value()));
}

// A second Chromium is started with the same options and waited for; if it cannot start, nothing
// is reported.
void reopen_app_window(const AppWindowOptions& options) {
  auto started = start(options);
  if (started) {
    int status;
    ::waitpid(started.value(), &status, 0);  // hands the address to the running browser and ends
  }
}

// On this platform an error box shows nothing.
void show_error_box(const std::string&, const std::string&) {}

}  // namespace kovari::platform
