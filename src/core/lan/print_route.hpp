#pragma once
// POST "/api/wifi/imprimer": a collaborator's phone prints a counter document on
// the owner's printer. Authenticated like "/api/wifi/mutate", open to the roles
// that may write, the job bounded in size and rate; the answer tells whether the
// owner's window printed it.
#include <chrono>
#include <string_view>

#include "core/lan/http.hpp"
#include "core/lan/print_jobs.hpp"
#include "core/lan/routes.hpp"

namespace kovari::lan {

inline constexpr std::string_view kPrintRoute = "/api/wifi/imprimer";
/** How long a request waits for the owner's window (which collects every 2 seconds) to print; under the phone's own
 * 10-second limit. */
inline constexpr std::chrono::milliseconds kPrintAnswerWait = std::chrono::seconds(8);

http::Response print_request(ServerContext& context, PrintJobs& jobs, const http::Request& request,
                             std::chrono::milliseconds wait = kPrintAnswerWait);

}  // namespace kovari::lan
