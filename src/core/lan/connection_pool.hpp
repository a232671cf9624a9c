#pragma once
// The LAN server's connection threads: a fixed set of workers, started once and
// reused across starts and stops. Each connection is served from start to end by one
// worker, as it would be with one thread per connection, but no thread is made or
// destroyed per connection, and no more connections are served at once than there
// are workers.
//
// The idle workers themselves wait for connections on the listening socket: the
// system wakes one of them per connection, which then serves it. No other thread
// stands between a connection and its worker. Only two wait there at a time; the
// other idle workers rest, and the last to rest is the first called when both
// waiting ones have taken a connection. So a few threads, still warm in the caches,
// serve one request after another, rather than every thread of the pool in turn.
//
// A worker that takes the connection while no other waits on the socket calls
// another there only once it is about to wait (for its peer or on the disk):
// under a stream of quick requests the same workers go back to the socket themselves,
// and nobody is woken only to find the next connection already taken.
//
// When every worker is taken, a watcher thread waits on the listening socket in their
// place. The connection that has waited longest for its request head then gives its
// place to the newcomer: it is closed without an answer, as a head that never arrives
// would be. A connection whose head has arrived is never closed this way. When no
// connection is still waiting for its head, the newcomer is refused at once with a
// short answer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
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
    /** The peer's address in text; empty when unknown. */
    const std::string& peer() const { return peer_; }
    /** The request head is complete: from now on the connection keeps its worker. */
    void head_received();
    /**
     * To call before the worker may wait (on its peer or on the disk): when it
     * took the connection from the last worker waiting on the listening socket, another
     * is called there now. A request served without waiting calls nobody: its worker
     * goes back to the socket itself.
     */
    void may_wait();

   private:
    friend class ConnectionPool;
    Connection(ConnectionPool& pool, std::size_t worker, platform::net::Socket socket, std::string peer,
               Clock::time_point accepted_at, bool owes_acceptor)
        : pool_(pool),
          worker_(worker),
          owes_acceptor_(owes_acceptor),
          socket_(std::move(socket)),
          peer_(std::move(peer)),
          accepted_at_(accepted_at) {}
    ConnectionPool& pool_;
    std::size_t worker_;
    bool owes_acceptor_;
    platform::net::Socket socket_;
    std::string peer_;
    Clock::time_point accepted_at_;
  };

  /** Serves one connection, start to end; must not throw. The pool closes the socket afterwards. */
  using Serve = std::function<void(Connection&)>;

  /**
   * Starts `workers` threads with stacks of `stack_bytes` (fewer when the system
   * refuses more) and the watcher. `refusal` is the whole answer written to a
   * connection that finds every worker busy with a request under way.
   */
  ConnectionPool(std::size_t workers, std::size_t stack_bytes, Serve serve, std::string refusal);
  /** Stops listening, closes the waiting connections, ends the reads and writes in progress, joins every thread. */
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  /**
   * Serves the connections of `listener`, a listening socket in blocking mode, until
   * `stop_listening`. Not while already listening.
   */
  void listen(platform::net::Socket listener);
  /**
   * Stops taking connections and closes the listening socket once no thread waits on
   * it any more (at once for the workers, within one poll for the watcher), so that
   * the port is free on return. Connections under way finish on their workers.
   */
  void stop_listening();

  std::size_t workers() const { return threads_.size(); }
  /** Connections taken and not yet closed. */
  int in_flight() const;

 private:
  struct Waiting {
    int fd;
    std::string peer;
    Clock::time_point accepted_at;
  };
  // Written under the lock, except `awaiting_head`, which the worker clears without it
  // when the head has arrived.
  struct Slot {
    int fd = -1;  // the connection this worker serves, if any
    Clock::time_point since;
    std::atomic<bool> awaiting_head{false};
    bool evicted = false;

    void take(int connection, Clock::time_point at) {
      fd = connection;
      since = at;
      awaiting_head.store(true, std::memory_order_relaxed);
      evicted = false;
    }
    void forget() {
      fd = -1;
      awaiting_head.store(false, std::memory_order_relaxed);
      evicted = false;
    }
  };
  enum class Admission { served, refused };

  struct Rest {
    std::condition_variable wake;
    bool woken = false;
  };
  /** With the lock held: calls up to `count` resting workers, the last to rest first. */
  void wake_resting(std::size_t count);
  /** With the lock held: marks the last resting worker called; the caller wakes it (after letting the lock go). */
  Rest* call_resting();
  void work(std::size_t worker);
  void watch();
  void serve_one(std::size_t worker, Waiting& next, bool owes_acceptor);
  /** Without the lock: makes sure that a worker (or the watcher) waits on the listening socket. */
  void provide_acceptor();
  /** Hands a connection taken by the watcher to a worker, making room if needed; never waits. */
  Admission admit(platform::net::Socket& connection, std::string& peer);
  /** The worker whose connection has waited longest for its head and is not yet evicted. */
  Slot* oldest_waiting_for_head();
  /**
   * With the lock held, when no worker is left waiting on the listening socket: a
   * resting worker is called to wait there (returned, for the caller to wake), else
   * the watcher takes the socket over if every worker is busy.
   */
  Rest* watch_if_every_worker_is_busy();

  Serve serve_;
  const std::string refusal_;
  mutable std::mutex mutex_;
  std::condition_variable watcher_;   // the watcher, between its turns
  std::condition_variable released_;  // stop_listening, until nobody waits on the listening socket
  std::deque<Waiting> queue_;         // connections taken by the watcher for an idle worker
  std::vector<Slot> slots_;
  std::vector<Rest> rests_;           // one per worker
  std::vector<std::size_t> resting_;  // idle workers not waiting on the listening socket, the last to rest last
  std::size_t worker_count_ = 0;      // threads started
  int in_flight_ = 0;
  int listener_ = -1;  // the listening socket, while listening
  bool listening_ = false;
  bool watching_ = false;  // the watcher has the listening socket (non-blocking) to itself
  int accepting_ = 0;      // workers waiting on the listening socket (or about to)
  bool stopping_ = false;
  std::vector<platform::net::Thread> threads_;
  platform::net::Thread watcher_thread_;
};

}  // namespace kovari::lan
