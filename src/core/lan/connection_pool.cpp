#include "core/lan/connection_pool.hpp"

namespace kovari::lan {

namespace net = platform::net;

void ConnectionPool::Connection::head_received() { pool_.mark_head_received(worker_); }

ConnectionPool::ConnectionPool(std::size_t workers, std::size_t stack_bytes, Serve serve)
    : serve_(std::move(serve)), slots_(workers) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    auto thread = net::Thread::start(stack_bytes, [this, i] { work(i); });
    if (!thread) break;  // fewer workers: a smaller cap, nothing worse
    threads_.push_back(std::move(*thread));
  }
  slots_.resize(threads_.size());
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const Waiting& w : queue_) net::Socket(w.fd).close();
    in_flight_ -= static_cast<int>(queue_.size());
    queue_.clear();
    // A worker blocked in a read or a write sees the connection end at once.
    for (const Slot& slot : slots_)
      if (slot.fd >= 0) net::shutdown_both(slot.fd);
  }
  ready_.notify_all();
  threads_.clear();  // joins
}

int ConnectionPool::in_flight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_;
}

ConnectionPool::Slot* ConnectionPool::oldest_waiting_for_head() {
  Slot* oldest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.fd < 0 || !slot.awaiting_head || slot.evicted) continue;
    if (!oldest || slot.since < oldest->since) oldest = &slot;
  }
  return oldest;
}

ConnectionPool::Admission ConnectionPool::admit(net::Socket& connection) {
  Admission admission = Admission::served;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || slots_.empty()) return Admission::refused;
    // Connections beyond the workers only wait in the queue while an evicted
    // connection's worker is letting it go, which takes no longer than a wake-up.
    if (in_flight_ >= static_cast<int>(slots_.size())) {
      Slot* victim = oldest_waiting_for_head();
      if (!victim) return Admission::refused;
      victim->evicted = true;
      net::shutdown_both(victim->fd);
      admission = Admission::served_after_eviction;
    }
    queue_.push_back({connection.release(), Clock::now()});
    ++in_flight_;
  }
  ready_.notify_one();
  return admission;
}

void ConnectionPool::mark_head_received(std::size_t worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[worker].awaiting_head = false;
}

void ConnectionPool::work(std::size_t worker) {
  for (;;) {
    Waiting next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = queue_.front();
      queue_.pop_front();
      slots_[worker] = Slot{next.fd, next.accepted_at, true, false};
    }
    Connection connection(*this, worker, net::Socket(next.fd), next.accepted_at);
    try {
      serve_(connection);
    } catch (...) {
      // Nothing may end a worker: the connection closes without an answer.
    }
    // The slot forgets the descriptor before it is closed, so that an eviction
    // never reaches a descriptor number that the system has handed out again.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[worker] = Slot{};
      --in_flight_;
    }
    connection.socket().close();
  }
}

}  // namespace kovari::lan
