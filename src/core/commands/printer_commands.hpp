#pragma once
// The counter printer's native commands: list the installed printers, send a
// ticket's bytes (ESC/POS) to one of them as a raw job.
#include <cstddef>
#include <string>

#include "core/commands/dispatcher.hpp"
#include "core/host_environment.hpp"

namespace kovari {

/** A ticket is a few kilobytes; a job above this is refused before anything is sent. */
inline constexpr std::size_t kMaxRawJobBytes = 1u << 20;

/** The printers as a JSON array of {nom, description, parDefaut, etat}. */
Result<Json> printers_json(const HostEnvironment& env);

/** Decodes the job, bounds its size, and has the printing system print it. */
Result<std::string> print_ticket(const HostEnvironment& env, const std::string& printer, const std::string& base64);

/** Registers `lister_imprimantes` and `imprimer_ticket_brut`. */
void register_printer_commands(CommandDispatcher& dispatcher, const HostEnvironment& env);

}  // namespace kovari
