#pragma once
// Everything the native command handler dispatches, registered in one place for
// the window's bridge and for the test harness alike.
#include "core/commands/dispatcher.hpp"
#include "core/host_environment.hpp"
#include "core/lan/wifi_runtime.hpp"

namespace kovari {

/** Application state handed to the command handler at start. */
struct HostContext {
  /** Builds the LAN runtime, not running, with its state file under the user's local data folder. */
  explicit HostContext(HostEnvironment environment);

  HostEnvironment env;
  lan::WifiRuntime wifi;
};

void register_host_commands(CommandDispatcher& dispatcher, HostContext& context);

}  // namespace kovari
