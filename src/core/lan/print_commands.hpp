#pragma once
// The owner's window side of phone printing: take the jobs that phones sent, and
// say how each ended (the phone's request is waiting for that answer).
#include "core/commands/dispatcher.hpp"
#include "core/lan/print_jobs.hpp"

namespace kovari::lan {

/** `tirer_impressions_wifi`: JSON text of [{id, contenuBase64, utilisateur}]; `resultat_impression_wifi`: {id, imprime,
 * message}. */
void register_print_job_commands(CommandDispatcher& dispatcher, PrintJobs& jobs);

}  // namespace kovari::lan
