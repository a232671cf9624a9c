// Raw printing through CUPS: the job goes to the queue as "application/vnd.cups-raw"
// (no filter touches the ESC/POS bytes), then is followed until CUPS reports it
// completed, i.e. the backend handed every byte to the printer.
#include "platform/printing.hpp"

#include <cups/cups.h>

#include <memory>
#include <thread>

namespace kovari::platform {

namespace {

using namespace std::chrono_literals;

// cupsFreeDests needs the array's length, so the deleter carries it. cupsGetNamedDest yields a
// single destination, hence count 1 there.
struct DestsFree {
  int count;
  void operator()(cups_dest_t* d) const { cupsFreeDests(count, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestsFree>;

std::string option(const cups_dest_t* d, const char* name) {
  const char* v = cupsGetOption(name, d->num_options, d->options);
  // A missing option gives an empty string, which none of the comparisons below match.
  return v ? v : "";
}

std::string quote(const std::string& name) { return "« " + name + " »"; }

/** French words for the state reasons a counter printer reports; empty for the others. */
std::string reasons_text(const std::string& reasons) {
  std::string out;
  auto add = [&](const char* key, const char* text) {
    // Keys are matched as substrings, so suffixed forms such as "media-jam-error" count too.
    if (reasons.find(key) != std::string::npos && out.find(text) == std::string::npos)
      out += out.empty() ? text : std::string(", ") + text;
  };
  add("media-empty", "plus de papier");
  add("media-needed", "plus de papier");
  add("media-jam", "papier coincé");
  add("cover-open", "capot ouvert");
  add("door-open", "capot ouvert");
  add("offline", "hors ligne");
  add("connecting-to-device", "imprimante injoignable");
  add("shutdown", "éteinte");
  return out;
}

/** Reasons that stop printing for good until someone acts on the printer. */
bool blocking_reasons(const std::string& reasons) {
  // "connecting-to-device" is named in reasons_text but is absent here, so a job waits through it
  // instead of being cancelled at once.
  for (const char* key : {"media-empty", "media-needed", "media-jam", "cover-open", "door-open", "offline", "shutdown"})
    if (reasons.find(key) != std::string::npos) return true;
  return false;
}

std::string state_text(const std::string& state) {
  // These follow IPP's printer-state values: 3 idle, 4 processing, 5 stopped.
  if (state == "3") return "prête";
  if (state == "4") return "en cours d'impression";
  if (state == "5") return "arrêtée";
  return "état inconnu";
}

DestPtr named_dest(const std::string& printer) {
  return DestPtr(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr), DestsFree{1});
}

/** The job's state as CUPS reports it; 0 when the job is not found. */
ipp_jstate_t job_state(const std::string& printer, int job_id) {
  cups_job_t* jobs = nullptr;
  // CUPS_WHICHJOBS_ALL includes finished jobs, so a completed job is still found. When the call
  // fails, the count is not positive and the loop finds nothing.
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ALL);
  // Every IPP job state is 3 or more, so 0 means "not found". The caller treats it as still
  // pending and keeps polling until its deadline.
  ipp_jstate_t state = static_cast<ipp_jstate_t>(0);
  for (int i = 0; i < count; ++i)
    if (jobs[i].id == job_id) state = jobs[i].state;
  cupsFreeJobs(count, jobs);
  return state;
}

Error not_printed(const std::string& printer, int job_id, const std::string& why) {
  // Cancelled, so that the ticket does not come out later, after the user printed it again.
  (void)cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job_id, 0);
  return Error{"L'imprimante " + quote(printer) + " n'a pas imprimé le ticket (" + why + "). Le travail a été annulé."};
}

}  // namespace

Result<std::vector<PrinterInfo>> list_printers() {
  cups_dest_t* raw = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &raw);
  DestPtr dests(raw, DestsFree{count});
  // When count is 0 with no error, or with "not found", there are simply no printers. Anything
  // above IPP_STATUS_OK_EVENTS_COMPLETE, the highest success status, is a real failure.
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
    return Error{std::string("Service d'impression indisponible : ") + cupsLastErrorString()};
  std::vector<PrinterInfo> out;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t* d = raw + i;
    // Instances are named variants of a queue; only the base queue is listed.
    if (d->instance) continue;
    out.push_back({d->name, option(d, "printer-info"), d->is_default != 0, state_text(option(d, "printer-state"))});
  }
  return out;
}

Result<std::string> print_raw(const std::string& printer, std::string_view bytes, const std::string& title,
                              std::chrono::milliseconds wait) {
  if (printer.empty()) return Error{"Aucune imprimante choisie."};
  if (bytes.empty()) return Error{"Ticket vide : rien à imprimer."};
  {
    DestPtr dest = named_dest(printer);
    if (!dest)
      return Error{"Imprimante " + quote(printer) +
                   " introuvable : vérifiez qu'elle est installée et branchée, puis choisissez-la dans Paramètres."};
    const std::string reasons = option(dest.get(), "printer-state-reasons");
    if (option(dest.get(), "printer-state") == "5") {
      const std::string why = reasons_text(reasons);
      return Error{"Imprimante " + quote(printer) + " arrêtée" + (why.empty() ? "" : " (" + why + ")") +
                   " : rien n'a été imprimé. Remettez-la en service puis réessayez."};
    }
    if (option(dest.get(), "printer-is-accepting-jobs") == "false")
      return Error{"Imprimante " + quote(printer) + " : elle refuse les travaux pour le moment, rien n'a été imprimé."};
    if (blocking_reasons(reasons))
      return Error{"Imprimante " + quote(printer) + " : " + reasons_text(reasons) + ", rien n'a été imprimé."};
  }

  // A job id of 0 or less means CUPS refused to create the job.
  const int job_id = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), 0, nullptr);
  if (job_id <= 0) return Error{"Envoi à l'imprimante " + quote(printer) + " impossible : " + cupsLastErrorString()};
  // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
  // ready for the data.
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job_id, title.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    return not_printed(printer, job_id, std::string("envoi refusé : ") + cupsLastErrorString());
  if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    (void)cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str());
    return not_printed(printer, job_id, std::string("envoi interrompu : ") + cupsLastErrorString());
  }
  // cupsFinishDocument returns an IPP status; anything above the last success code means the
  // document was refused.
  if (cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE)
    return not_printed(printer, job_id, std::string("envoi refusé : ") + cupsLastErrorString());

  // The wait is measured from the end of sending, not from the call.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const ipp_jstate_t state = job_state(printer, job_id);
    if (state == IPP_JSTATE_COMPLETED) return "Ticket imprimé sur " + quote(printer) + ".";
    // The job has already ended, so there is nothing left to cancel.
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
      return Error{"L'imprimante " + quote(printer) +
                   " n'a pas imprimé le ticket (travail abandonné par le système d'impression)."};
    DestPtr dest = named_dest(printer);
    const std::string reasons = dest ? option(dest.get(), "printer-state-reasons") : "";
    if (!dest) return not_printed(printer, job_id, "imprimante disparue");
    // A stopped or held job, or a stopped printer, will not complete by itself, so the job is
    // given up at once instead of waiting out the deadline.
    if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_HELD || option(dest.get(), "printer-state") == "5") {
      const std::string why = reasons_text(reasons);
      return not_printed(printer, job_id, why.empty() ? "imprimante arrêtée" : "imprimante arrêtée : " + why);
    }
    if (blocking_reasons(reasons)) return not_printed(printer, job_id, reasons_text(reasons));
    // The message uses integer division: a wait of 15000 ms reads "15 secondes", and 1500 ms reads
    // "1".
    if (std::chrono::steady_clock::now() >= deadline)
      return not_printed(
          printer, job_id,
          "pas de réponse en " + std::to_string(wait.count() / 1000) + " secondes : papier, capot ou câble ?");
    // Each round asks CUPS about the job and the printer again, about every 100 ms plus the time
    // of those requests.
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace kovari::platform
