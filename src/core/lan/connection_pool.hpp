#pragma once
// The LAN server's connection threads: a fixed set of workers, started once and
// reused, fed by the accept loop. Each accepted connection is served from start to
// end by one worker, as before with one thread per connection, but no thread is made
// or destroyed per connection, and no more connections are served at once than there
// are workers.
//
// When every worker is taken, the connection that has waited longest for its request
// head gives its place to the newcomer: it is closed without an answer, as a head that
// never arrives would be. A connection whose head has arrived is never closed this
// way. When no connection is still waiting for its head, the newcomer is refused.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/net.hpp"

namespace kovari::lan {

class ConnectionPool {
 public:
  using Clock = std::chrono::steady_clock;

  /** What a worker knows of the connection it serves. */
  class Connection {
   public:
    platform::net::Socket& socket() { return socket_; }
    Clock::time_point accepted_at() const { return accepted_at_; }
    /** The request head is complete: from now on the connection keeps its worker. */
    void head_received();

   private:
    friend class ConnectionPool;
    Connection(ConnectionPool& pool, std::size_t worker, platform::net::Socket socket, Clock::time_point accepted_at)
        : pool_(pool), worker_(worker), socket_(std::move(socket)), accepted_at_(accepted_at) {}
    ConnectionPool& pool_;
    std::size_t worker_;
    platform::net::Socket socket_;
    Clock::time_point accepted_at_;
  };

  /** Serves one connection, start to end; must not throw. The pool closes the socket afterwards. */
  using Serve = std::function<void(Connection&)>;

  /** Starts `workers` threads with stacks of `stack_bytes`; fewer when the system refuses more. */
  ConnectionPool(std::size_t workers, std::size_t stack_bytes, Serve serve);
  /** Closes the waiting connections, ends the reads and writes in progress, and joins every worker. */
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  enum class Admission { served, served_after_eviction, refused };
  /**
   * Hands an accepted connection to a worker without ever waiting. On `refused` the
   * socket is left with the caller, which answers it at once.
   */
  Admission admit(platform::net::Socket& connection);

  std::size_t workers() const { return threads_.size(); }
  /** Connections handed over and not yet closed. */
  int in_flight() const;

 private:
  struct Waiting {
    int fd;
    Clock::time_point accepted_at;
  };
  struct Slot {
    int fd = -1;  // the connection this worker serves, if any
    Clock::time_point since;
    bool awaiting_head = false;
    bool evicted = false;
  };

  void work(std::size_t worker);
  void mark_head_received(std::size_t worker);
  /** The worker whose connection has waited longest for its head and is not yet evicted. */
  Slot* oldest_waiting_for_head();

  Serve serve_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Waiting> queue_;
  std::vector<Slot> slots_;
  int in_flight_ = 0;
  bool stopping_ = false;
  std::vector<platform::net::Thread> threads_;
};

}  // namespace kovari::lan
