/*
 * Keeps failure times per key, oldest first, in a sliding window: fail records one and, on
 * reaching the limit, refuses the key for a fixed span that refused checks. forget drops a key,
 * and prune sweeps stale entries now and then. AttemptLimits also counts join failures across all
 * addresses.
 */
#include "core/lan/attempt_limits.hpp"

namespace kovari::lan {

namespace {
void drop_older_than_window(std::deque<std::int64_t>& times, std::int64_t now_ms) {
  while (!times.empty() && now_ms - times.front() >= kAttemptWindowMs) times.pop_front();
}
}  // namespace

bool FailureCounter::refused(std::string_view key, std::int64_t now_ms) const {
  auto it = entries_.find(key);
  return it != entries_.end() && now_ms < it->second.refused_until;
}

bool FailureCounter::fail(std::string_view key, std::int64_t now_ms) {
  prune(now_ms);
  auto it = entries_.find(key);
  if (it == entries_.end()) it = entries_.emplace(std::string(key), Entry{}).first;
  Entry& entry = it->second;
  drop_older_than_window(entry.failures, now_ms);
  entry.failures.push_back(now_ms);
  // With kFailuresPerKey at 10, the tenth failure within 15 minutes passes this test, clears the
  // times and refuses the key until 15 minutes after that failure.
  if (entry.failures.size() < kFailuresPerKey) return false;
  entry.failures.clear();
  entry.refused_until = now_ms + kAttemptRefusalMs;
  return true;
}

void FailureCounter::forget(std::string_view key) {
  if (auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
}

void FailureCounter::prune(std::int64_t now_ms) {
  if (now_ms < next_prune_ms_) return;
  next_prune_ms_ = now_ms + kAttemptWindowMs / 15;  // at most once a minute
  for (auto it = entries_.begin(); it != entries_.end();) {
    drop_older_than_window(it->second.failures, now_ms);
    // An entry goes only when no failure is left in its window and its refusal has run out.
    if (it->second.failures.empty() && now_ms >= it->second.refused_until)
      it = entries_.erase(it);
    else
      ++it;
  }
}

bool AttemptLimits::join_failed(std::string_view client, std::int64_t now_ms) {
  join_by_address.fail(client, now_ms);
  drop_older_than_window(join_failures_, now_ms);
  join_failures_.push_back(now_ms);
  if (join_failures_.size() < kJoinFailuresInTotal) return false;
  join_failures_.clear();
  return true;
}

}  // namespace kovari::lan
