#pragma once
// The native commands of the LAN runtime.
#include "core/commands/dispatcher.hpp"
#include "core/lan/wifi_runtime.hpp"

namespace kovari::lan {

/**
 * Registers `demarrer_serveur_wifi`, `arreter_serveur_wifi`, `etat_serveur_wifi`,
 * `maj_snapshot_wifi`, `tirer_mutations_wifi`, `confirmer_mutations_wifi` and
 * `revoquer_session_wifi`. Structured results travel as JSON text, which the page
 * parses itself.
 */
void register_wifi_commands(CommandDispatcher& dispatcher, WifiRuntime& runtime);

}  // namespace kovari::lan
