// The browser shell: the window is the system's browser in application mode on a
// profile of the program's own, showing the page from the loopback server of this
// process (loopback_bridge.hpp). The program ends when that browser ends.
#include <array>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_config.hpp"
#include "core/lan/tokens.hpp"
#include "platform/app_browser.hpp"
#include "platform/net.hpp"
#include "shell/browser/loopback_bridge.hpp"
#include "shell/shell.hpp"

namespace kovari::shell {

namespace {

class BrowserShell final : public Shell {
 protected:
  Result<void> run_impl(const AppContext& context, const CommandDispatcher& commands) override {
    std::array<std::uint8_t, 32> raw{};
    if (!platform::net::secure_random(raw)) return Error{"aucune source d'aléa sûre pour le secret de la fenêtre"};
    browser::BridgeSite site;
    site.port = config::kBrowserShellPort;
    site.secret = lan::hex_encode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    site.context = &context;
    site.commands = &commands;
    auto server = browser::LoopbackServer::start(site);
    if (!server) return Error{server.error()};

    platform::AppWindowOptions options;
    options.url = browser::start_url(site);
    options.profile_dir = context.web_data_dir;
    options.width = config::kInitialWidth;
    options.height = config::kInitialHeight;
#ifdef KOVARI_TEST_HOOK
    // Test build only: with KOVARI_BROWSER=aucun no browser is started; the address
    // goes to standard output for the test's own browser, and the program runs until
    // its standard input ends.
    if (const char* choice = std::getenv("KOVARI_BROWSER"); choice && std::string(choice) == "aucun") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        options_ = options;
        test_mode_ = true;
      }
      std::cout << "KOVARI-URL " << options.url << std::endl;
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      return {};
    }
#endif
    auto window = platform::open_app_window(options);
    if (!window) {
      platform::show_error_box(std::string(config::kProductName), window.error());
      return Error{window.error()};
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      options_ = options;
    }
    window.value()->wait();
    return {};
  }

  void bring_to_front_impl(const std::string&) override {
    std::optional<platform::AppWindowOptions> options;
    bool test_mode;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      options = options_;
      test_mode = test_mode_;
    }
    if (!options) return;  // the window is on its way
    if (test_mode) {
      std::cout << "KOVARI-TEST {\"premierPlan\":true}" << std::endl;
      return;
    }
    platform::reopen_app_window(*options);
  }

 private:
  std::mutex mutex_;
  std::optional<platform::AppWindowOptions> options_;
  bool test_mode_ = false;
};

}  // namespace

std::unique_ptr<Shell> create_shell() { return std::make_unique<BrowserShell>(); }

void show_start_error(const std::string& message) {
  platform::show_error_box(std::string(config::kProductName), message);
}

}  // namespace kovari::shell
