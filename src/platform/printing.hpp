#pragma once
// Raw printing through the operating system's printing system (CUPS on Linux):
// the list of printers and a job of bytes sent as they are.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_environment.hpp"

namespace kovari::platform {

Result<std::vector<PrinterInfo>> list_printers();

/**
 * Submits `bytes` as one raw job and follows it until it is completed. An absent
 * or stopped printer is refused before anything is sent; a job that is stopped,
 * aborted, or not completed within `wait` is cancelled and reported as an error,
 * so a success always means the printer took the whole job.
 */
Result<std::string> print_raw(const std::string& printer, std::string_view bytes, const std::string& title,
                              std::chrono::milliseconds wait = std::chrono::seconds(15));

}  // namespace kovari::platform
