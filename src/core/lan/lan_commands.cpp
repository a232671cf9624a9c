/*
 * Registers the LAN runtime commands on the dispatcher. Each command is a lambda that reads its
 * arguments through the args helpers, returns the first argument error unchanged, and otherwise
 * forwards to WifiRuntime and wraps its result in Json. The lambdas capture the runtime by
 * reference, so it must outlive every call made through these commands. The print job commands are
 * registered last, against the runtime's own PrintJobs.
 */
#include "core/lan/lan_commands.hpp"

#include "core/lan/print_commands.hpp"

namespace kovari::lan {

void register_wifi_commands(CommandDispatcher& dispatcher, WifiRuntime& runtime) {
  dispatcher.add("demarrer_serveur_wifi", [&runtime](const Json& a) -> Result<Json> {
    auto port = args::port(a, "port");
    if (!port) return Error{port.error()};
    auto snapshot = args::text(a, "snapshotJson");
    if (!snapshot) return Error{snapshot.error()};
    // The port is validated before the snapshot, so a request with both wrong reports the port
    // error.
    auto started = runtime.start(port.value(), snapshot.value());
    if (!started) return Error{started.error()};
    return Json(started.value());
  });
  dispatcher.add("arreter_serveur_wifi", [&runtime](const Json&) -> Result<Json> {
    runtime.stop();
    return Json(nullptr);
  });
  dispatcher.add("etat_serveur_wifi", [&runtime](const Json&) -> Result<Json> { return Json(runtime.status()); });
  dispatcher.add("maj_snapshot_wifi", [&runtime](const Json& a) -> Result<Json> {
    // Either the whole snapshot, or what changed since the last one.
    if (a.is_object() && a.contains("changementsJson")) {
      // Once the key is present, the whole-snapshot path is never tried, even if this argument is
      // refused.
      auto changes = args::text(a, "changementsJson");
      if (!changes) return Error{changes.error()};
      auto applied = runtime.update_snapshot_changes(changes.value());
      if (!applied) return Error{applied.error()};
      return Json(applied.value());
    }
    auto snapshot = args::text(a, "snapshotJson");
    if (!snapshot) return Error{snapshot.error()};
    auto applied = runtime.update_snapshot(snapshot.value());
    if (!applied) return Error{applied.error()};
    return Json(applied.value());
  });
  dispatcher.add("tirer_mutations_wifi", [&runtime](const Json&) -> Result<Json> { return Json(runtime.collect()); });
  dispatcher.add("confirmer_mutations_wifi", [&runtime](const Json& a) -> Result<Json> {
    auto op_uuids = args::text_list(a, "op_uuids");
    if (!op_uuids) return Error{op_uuids.error()};
    auto accounts = args::optional_counter(a, "comptes_jeton");
    if (!accounts) return Error{accounts.error()};
    auto invitations = args::optional_counter(a, "invitations_jeton");
    if (!invitations) return Error{invitations.error()};
    const auto& list = op_uuids.value();
    // The list becomes a set, so duplicate ids collapse: ["a","a","b"] confirms two operations.
    return Json(
        runtime.confirm(std::set<std::string>(list.begin(), list.end()), accounts.value(), invitations.value()));
  });
  dispatcher.add("revoquer_session_wifi", [&runtime](const Json& a) -> Result<Json> {
    auto token = args::text(a, "token");
    if (!token) return Error{token.error()};
    runtime.revoke(token.value());
    return Json(nullptr);
  });
  register_print_job_commands(dispatcher, runtime.print_jobs());
}

}  // namespace kovari::lan
