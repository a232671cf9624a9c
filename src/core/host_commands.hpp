#pragma once
// Everything the native command handler dispatches, registered in one place for
// the window's bridge and for the test harness alike.
#include "core/commands/dispatcher.hpp"
#include "core/host_environment.hpp"

namespace kovari {

/** Application state handed to the command handler at start. */
struct HostContext {
  HostEnvironment env;
};

void register_host_commands(CommandDispatcher& dispatcher, HostContext& context);

}  // namespace kovari
