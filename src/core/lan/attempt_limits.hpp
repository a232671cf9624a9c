#pragma once
// Brakes on guessing over the LAN: failed invitation codes per client address and in
// total, failed logins per identifier. Held in memory with the rest of the LAN state
// and never written to the state file: a restart of the program forgets them.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace kovari::lan {

inline constexpr std::int64_t kAttemptWindowMs = 15 * 60 * 1000;   // failures older than this are forgotten
inline constexpr std::int64_t kAttemptRefusalMs = 15 * 60 * 1000;  // how long a key stays refused
inline constexpr std::size_t kFailuresPerKey = 10;
inline constexpr std::size_t kJoinFailuresInTotal = 50;

/**
 * Failures per key (a client address, an identifier) within a sliding window. The
 * failure that reaches the limit refuses the key until `kAttemptRefusalMs` after it.
 */
class FailureCounter {
 public:
  bool refused(std::string_view key, std::int64_t now_ms) const;
  /** Counts one failure of `key`; true when it is the one that refuses the key. */
  bool fail(std::string_view key, std::int64_t now_ms);
  /** A success: the key's failures are forgotten. */
  void forget(std::string_view key);
  std::size_t keys() const { return entries_.size(); }

 private:
  struct Entry {
    std::deque<std::int64_t> failures;  // times, oldest first, all within the window
    std::int64_t refused_until = 0;
  };
  /** Drops what no longer counts, so that the table stays as small as the recent failures. */
  void prune(std::int64_t now_ms);

  std::map<std::string, Entry, std::less<>> entries_;
  std::int64_t next_prune_ms_ = 0;
};

struct AttemptLimits {
  FailureCounter join_by_address;
  FailureCounter login_by_identifier;

  /**
   * Counts a refused join from `client`. True when the failures of all addresses
   * within the window reach `kJoinFailuresInTotal`; counting then starts anew.
   */
  bool join_failed(std::string_view client, std::int64_t now_ms);

 private:
  std::deque<std::int64_t> join_failures_;  // every address, oldest first
};

}  // namespace kovari::lan
