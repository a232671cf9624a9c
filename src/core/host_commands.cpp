/*
 * Builds the shared host state and registers every command group into one dispatcher: the file,
 * printer and LAN commands, with the LAN runtime given its data root and the embedded assets.
 */
#include "core/host_commands.hpp"

#include "core/assets/asset_set.hpp"
#include "core/commands/file_commands.hpp"
#include "core/commands/printer_commands.hpp"
#include "core/lan/lan_commands.hpp"
#include "core/lan/state_file.hpp"

namespace kovari {

namespace {
lan::WifiOptions wifi_options(const HostEnvironment& env) {
  lan::WifiOptions options;
  options.data_root = lan::state_data_root(env);
  options.assets = &assets::embedded();
  return options;
}
}  // namespace

// env is declared before wifi in HostContext, so it is built first and wifi_options can read it.
HostContext::HostContext(HostEnvironment environment) : env(std::move(environment)), wifi(wifi_options(env)) {}

void register_host_commands(CommandDispatcher& dispatcher, HostContext& context) {
  // The file and printer handlers capture context.env by reference, so context must stay alive
  // while they can run.
  register_file_commands(dispatcher, context.env);
  register_printer_commands(dispatcher, context.env);
  lan::register_wifi_commands(dispatcher, context.wifi);
}

}  // namespace kovari
