/*
 * Adapts the host's printer functions to commands: listing turns each PrinterInfo into a JSON
 * object with French keys, and printing checks the chosen printer and bounds the job size before
 * and after decoding, then passes the raw bytes to print_raw. Both fail with a French error when
 * the host lacks the function.
 */
#include "core/commands/printer_commands.hpp"

#include "core/commands/file_commands.hpp"

namespace kovari {

Result<Json> printers_json(const HostEnvironment& env) {
  if (!env.list_printers) return Error{"Impression directe indisponible sur ce système."};
  auto printers = env.list_printers();
  if (!printers) return Error{printers.error()};
  Json out = Json::array();
  for (const auto& p : printers.value())
    out.push_back({{"description", p.description}, {"etat", p.state}, {"nom", p.name}, {"parDefaut", p.is_default}});
  return out;
}

Result<std::string> print_ticket(const HostEnvironment& env, const std::string& printer, const std::string& base64) {
  if (!env.print_raw) return Error{"Impression directe indisponible sur ce système."};
  if (printer.empty()) return Error{"Aucune imprimante choisie : choisissez-la dans Paramètres."};
  // Base64 takes 4 characters for 3 bytes: refuse an oversized job before decoding it.
  if (base64.size() / 4 * 3 > kMaxRawJobBytes + 3) return Error{"Ticket trop volumineux pour l'imprimante."};
  auto bytes = decode_base64(base64);
  if (!bytes) return Error{bytes.error()};
  // The first check counts white space and padding as data; this one bounds the real decoded size.
  if (bytes.value().size() > kMaxRawJobBytes) return Error{"Ticket trop volumineux pour l'imprimante."};
  return env.print_raw(printer, bytes.value(), "Ticket KOVARI Trelix");
}

void register_printer_commands(CommandDispatcher& dispatcher, const HostEnvironment& env) {
  dispatcher.add("lister_imprimantes", [&env](const Json&) -> Result<Json> {
    auto printers = printers_json(env);
    if (!printers) return Error{printers.error()};
    // The list is sent as JSON text from dump, not as a JSON array, so the page must parse the
    // string.
    return Json(printers.value().dump());
  });
  dispatcher.add("imprimer_ticket_brut", [&env](const Json& a) -> Result<Json> {
    auto printer = args::text(a, "imprimante");
    if (!printer) return Error{printer.error()};
    auto content = args::text(a, "contenuBase64");
    if (!content) return Error{content.error()};
    auto printed = print_ticket(env, printer.value(), content.value());
    if (!printed) return Error{printed.error()};
    return Json(printed.value());
  });
}

}  // namespace kovari
