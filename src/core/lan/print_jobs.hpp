#pragma once
// Counter printer jobs sent by collaborators' phones: the LAN route queues a job
// and waits for its outcome; the owner's window takes the jobs (one per request),
// prints each on the printer of the owner's PC and reports back. Behind a lock of
// its own: the route takes it only after the shared state's lock is released.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kovari::lan {

/** At most this many bytes of printer job per request (a ticket with images is some 20 KiB). */
inline constexpr std::size_t kMaxPrintJobBytes = 256 * 1024;
/** Per account: at most one job every 2 seconds and 20 in 10 minutes; at most 10 jobs waiting in all. */
inline constexpr std::int64_t kPrintJobSpacingMs = 2'000;
inline constexpr std::size_t kPrintJobsPerWindow = 20;
inline constexpr std::int64_t kPrintJobWindowMs = 10 * 60'000;
inline constexpr std::size_t kMaxWaitingPrintJobs = 10;

struct PrintJob {
  std::string id;
  std::string bytes;
  std::string user;
};

class PrintJobs {
 public:
  enum class Submit { Queued, TooSoon, TooMany, QueueFull };
  /** Queues a job under a new id unless the account's rate or the queue's size refuses it. */
  Submit submit(const std::string& user, std::string bytes, std::int64_t now_ms, std::string& id_out);

  /** The waiting jobs, oldest first; each is handed out once. */
  std::vector<PrintJob> take();

  /** The owner's window tells how a job it took ended; false for an unknown or already reported id. */
  bool report(const std::string& id, bool printed, const std::string& message);

  struct Outcome {
    enum Kind { Printed, Failed, NotTaken, NoAnswer } kind;
    std::string message;
  };
  /**
   * Waits for the job's outcome until `wait` has passed. A job still waiting then
   * is withdrawn (it will not print later); one taken but not reported is `NoAnswer`.
   */
  Outcome wait(const std::string& id, std::chrono::milliseconds wait);

 private:
  std::mutex mutex_;
  std::condition_variable reported_;
  std::uint64_t next_id_ = 1;
  std::deque<PrintJob> waiting_;
  std::map<std::string, std::optional<Outcome>> taken_;
  std::map<std::string, std::deque<std::int64_t>> recent_;  // per account: times of accepted jobs
};

}  // namespace kovari::lan
