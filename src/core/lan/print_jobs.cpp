/*
 * Keeps the phone print queue. submit applies per-account rate limits and queues a job; take moves
 * the queue into a taken map with no outcome yet; report fills that outcome and wakes the waiters;
 * wait blocks the submitting request until then. All of this state sits behind one mutex. wait
 * removes every trace of its id, so a later report for it returns false.
 */
#include "core/lan/print_jobs.hpp"

#include <algorithm>

namespace kovari::lan {

PrintJobs::Submit PrintJobs::submit(const std::string& user, std::string bytes, std::int64_t now_ms,
                                    std::string& id_out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& times = recent_[user];
  while (!times.empty() && now_ms - times.front() >= kPrintJobWindowMs) times.pop_front();
  if (!times.empty() && now_ms - times.back() < kPrintJobSpacingMs) return Submit::TooSoon;
  if (times.size() >= kPrintJobsPerWindow) return Submit::TooMany;
  if (waiting_.size() >= kMaxWaitingPrintJobs) return Submit::QueueFull;
  // Only accepted jobs are recorded, so refused attempts do not use up the account's allowance.
  times.push_back(now_ms);
  id_out = "imp-" + std::to_string(next_id_++);
  waiting_.push_back({id_out, std::move(bytes), user});
  return Submit::Queued;
}

std::vector<PrintJob> PrintJobs::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PrintJob> out(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
  waiting_.clear();
  for (const auto& job : out) taken_[job.id] = std::nullopt;
  return out;
}

bool PrintJobs::report(const std::string& id, bool printed, const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = taken_.find(id);
  if (it == taken_.end() || it->second) return false;
  it->second = Outcome{printed ? Outcome::Printed : Outcome::Failed, message};
  reported_.notify_all();
  return true;
}

PrintJobs::Outcome PrintJobs::wait(const std::string& id, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto reported = [&] {
    auto it = taken_.find(id);
    return it != taken_.end() && it->second.has_value();
  };
  // The deadline is fixed on entry, and the predicate is rechecked on every wake-up, since
  // notify_all wakes every waiting request.
  reported_.wait_until(lock, deadline, reported);
  if (auto it = taken_.find(id); it != taken_.end()) {
    Outcome outcome = it->second ? *it->second : Outcome{Outcome::NoAnswer, ""};
    taken_.erase(it);
    return outcome;
  }
  // Never taken: withdrawn, so that it does not come out of the printer later.
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [&](const PrintJob& j) { return j.id == id; }),
                 waiting_.end());
  return {Outcome::NotTaken, ""};
}

}  // namespace kovari::lan
