/*
 * Exposes the phone print queue to the owner's window. One command drains the queued jobs as JSON
 * text with their bytes in base64; the other records how a taken job ended.
 */
#include "core/lan/print_commands.hpp"

#include "core/lan/json_util.hpp"

namespace kovari::lan {

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // Each 3-byte group gives n+1 symbols and '=' for the rest: the single byte 'M' fills v as
    // 0x4D0000 and yields "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}
}  // namespace

void register_print_job_commands(CommandDispatcher& dispatcher, PrintJobs& jobs) {
  dispatcher.add("tirer_impressions_wifi", [&jobs](const Json&) -> Result<Json> {
    Json out = Json::array();
    // take empties the queue, so a job appears in at most one answer.
    for (const auto& job : jobs.take())
      out.push_back({{"contenuBase64", encode_base64(job.bytes)}, {"id", job.id}, {"utilisateur", job.user}});
    return Json(dump_compact(out));
  });
  dispatcher.add("resultat_impression_wifi", [&jobs](const Json& a) -> Result<Json> {
    auto id = args::text(a, "id");
    if (!id) return Error{id.error()};
    auto printed = args::boolean(a, "imprime");
    if (!printed) return Error{printed.error()};
    auto message = args::text(a, "message");
    if (!message) return Error{message.error()};
    return Json(jobs.report(id.value(), printed.value(), message.value()));
  });
}

}  // namespace kovari::lan
