/*
 * Handles the phone print request. It authenticates and checks the role under the state lock, then
 * decodes and bounds the base64 ticket outside that lock. It queues the ticket with PrintJobs and
 * blocks until the owner's window reports or the wait ends, then maps the outcome to a status.
 * Authentication and the job queue never hold their locks at the same time.
 */
#include "core/lan/print_route.hpp"

#include "core/commands/file_commands.hpp"
#include "core/lan/json_util.hpp"
#include "core/lan/wifi_state.hpp"

namespace kovari::lan {

namespace {

http::Response json_answer(int status, const Json& body) {
  return {status, "application/json; charset=utf-8", dump_compact(body)};
}

http::Response refused(int status, std::string_view message) {
  return json_answer(status, refusal(status, message).body);
}

bool may_write(const std::string& role) {
  // Any other role, including an empty one, is refused with 403.
  return role == "proprietaire" || role == "gestionnaire" || role == "operateur";
}

}  // namespace

http::Response print_request(ServerContext& context, PrintJobs& jobs, const http::Request& request,
                             std::chrono::milliseconds wait) {
  std::string user;
  // The rule fills user while the lock is held; it is read only after answer returns.
  Answer checked = context.answer([&](WifiState& state, std::int64_t now) {
    Authenticated auth = authenticate(state, request.token, now);
    if (!auth.session) return auth.refused;
    if (!may_write(text_or_empty(auth.account.role)))
      return refusal(403, "Rôle Lecteur : l'impression de tickets est réservée aux rôles qui peuvent écrire.");
    user = text_or_empty(auth.account.identifier);
    return Answer{};
  });
  if (checked.status != 200) return json_answer(checked.status, checked.body);

  // Base64 takes 4 characters for 3 bytes: an oversized job is refused before decoding.
  Json body = parse_body(request.body);
  const std::string encoded = text_member(body, "contenuBase64");
  // Four characters give three bytes, with slack for a partial group. 262144 bytes encode to
  // 349528 characters, and 87382 × 3 = 262146 passes; 349532 characters give 262149 and are
  // refused.
  if (encoded.size() / 4 * 3 > kMaxPrintJobBytes + 3) return refused(400, "Ticket trop volumineux (256 Kio au plus).");
  auto bytes = decode_base64(encoded);
  if (!bytes) return refused(400, "Ticket illisible : " + bytes.error() + ".");
  if (bytes.value().empty()) return refused(400, "Ticket vide : rien à imprimer.");
  if (bytes.value().size() > kMaxPrintJobBytes) return refused(400, "Ticket trop volumineux (256 Kio au plus).");

  std::string id;
  // The bytes move into the queue only when the job is accepted; on a refusal nothing is queued.
  switch (jobs.submit(user, std::move(bytes.value()), context.now_ms(), id)) {
    case PrintJobs::Submit::Queued:
      break;
    case PrintJobs::Submit::TooSoon:
      return refused(429, "Une impression vient d'être demandée : patientez deux secondes.");
    case PrintJobs::Submit::TooMany:
      return refused(429, "Trop d'impressions demandées depuis ce compte : réessayez dans quelques minutes.");
    case PrintJobs::Submit::QueueFull:
      return refused(429, "L'imprimante du PC a déjà trop de tickets en attente : réessayez dans un instant.");
  }
  PrintJobs::Outcome outcome = jobs.wait(id, wait);
  switch (outcome.kind) {
    case PrintJobs::Outcome::Printed:
      return json_answer(200, Json::object({{"imprime", true}, {"message", outcome.message}, {"ok", true}}));
    case PrintJobs::Outcome::Failed:
      return refused(502, outcome.message.empty() ? "Le ticket n'a pas été imprimé." : outcome.message);
    case PrintJobs::Outcome::NotTaken:
      return refused(503,
                     "Le PC du propriétaire n'a pas pris le ticket en charge (application fermée ou partage arrêté) : "
                     "rien n'a été imprimé.");
    case PrintJobs::Outcome::NoAnswer:
      // Taken but not reported falls through to 504, since the ticket may already have printed.
      break;
  }
  return refused(504, "Le PC du propriétaire n'a pas confirmé l'impression : regardez l'imprimante avant de relancer.");
}

}  // namespace kovari::lan
