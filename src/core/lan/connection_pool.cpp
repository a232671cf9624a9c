#include "core/lan/connection_pool.hpp"

#include <thread>

namespace kovari::lan {

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {
// How long the watcher waits on the listening socket before looking again whether a
// worker has come back or the server stops.
constexpr auto kWatchPoll = 30ms;
// After a failed accept (out of descriptors, among others), the connection waits in
// the backlog rather than the thread spinning.
constexpr auto kAcceptErrorPause = 60ms;
constexpr std::size_t kWatcherStack = 256u << 10;
// Workers waiting on the listening socket at once. With two, a connection finds one
// waiting while the other serves, and the one that has served goes back to wait.
constexpr int kAcceptors = 2;
}  // namespace

// Without the lock: at worst the watcher evicts a connection whose head arrives at
// the same moment, as it would have a moment earlier.
void ConnectionPool::Connection::head_received() {
  pool_.slots_[worker_].awaiting_head.store(false, std::memory_order_relaxed);
}

void ConnectionPool::Connection::may_wait() {
  if (!owes_acceptor_) return;
  owes_acceptor_ = false;
  pool_.provide_acceptor();
}

void ConnectionPool::provide_acceptor() {
  Rest* called;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    called = watch_if_every_worker_is_busy();
  }
  // Woken once the lock is free, so that it does not wake only to wait for the lock.
  if (called) called->wake.notify_one();
}

ConnectionPool::ConnectionPool(std::size_t workers, std::size_t stack_bytes, Serve serve, std::string refusal)
    : serve_(std::move(serve)), refusal_(std::move(refusal)), slots_(workers), rests_(workers) {
  resting_.reserve(workers);
  // Without the watcher, a full pool would stop answering: then no workers at all.
  auto watcher = net::Thread::start(kWatcherStack, [this] { watch(); });
  if (!watcher) return;
  watcher_thread_ = std::move(*watcher);
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    auto thread = net::Thread::start(stack_bytes, [this, i] { work(i); });
    if (!thread) break;  // fewer workers: a smaller cap, nothing worse
    threads_.push_back(std::move(*thread));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  worker_count_ = threads_.size();
}

ConnectionPool::~ConnectionPool() {
  stop_listening();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (const Waiting& w : queue_) net::Socket(w.fd).close();
    in_flight_ -= static_cast<int>(queue_.size());
    queue_.clear();
    // A worker blocked in a read or a write sees the connection end at once.
    for (const Slot& slot : slots_)
      if (slot.fd >= 0) net::shutdown_both(slot.fd);
    wake_resting(resting_.size());
  }
  watcher_.notify_all();
  threads_.clear();  // joins
  watcher_thread_.join();
}

int ConnectionPool::in_flight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_;
}

void ConnectionPool::listen(net::Socket listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (listening_ || stopping_) return;
  listener_ = listener.release();
  listening_ = true;
  watching_ = false;
  if (resting_.empty()) {
    if (Rest* rest = watch_if_every_worker_is_busy()) rest->wake.notify_one();
  } else {
    wake_resting(kAcceptors);
  }
}

void ConnectionPool::stop_listening() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!listening_) return;
  listening_ = false;
  // The workers waiting in accept return at once; the watcher within one poll.
  net::shutdown_both(listener_);
  released_.wait(lock, [this] { return accepting_ == 0 && !watching_; });
  net::Socket(listener_).close();
  listener_ = -1;
}

ConnectionPool::Rest* ConnectionPool::call_resting() {
  if (resting_.empty()) return nullptr;
  Rest& rest = rests_[resting_.back()];
  resting_.pop_back();
  rest.woken = true;
  return &rest;
}

void ConnectionPool::wake_resting(std::size_t count) {
  for (; count > 0; --count) {
    Rest* rest = call_resting();
    if (!rest) return;
    rest->wake.notify_one();
  }
}

ConnectionPool::Rest* ConnectionPool::watch_if_every_worker_is_busy() {
  if (!listening_ || watching_ || stopping_ || accepting_ > 0) return nullptr;
  // The last worker waiting on the socket has taken a connection: a resting one takes its place.
  if (!resting_.empty()) return call_resting();
  if (in_flight_ < static_cast<int>(worker_count_)) return nullptr;  // a worker on its way back will wait on it
  // Nobody waits in accept now, and no worker goes back to it while the watcher has
  // the socket: the watcher's accepts never block.
  net::set_blocking(listener_, false);
  watching_ = true;
  watcher_.notify_one();
  return nullptr;
}

ConnectionPool::Slot* ConnectionPool::oldest_waiting_for_head() {
  Slot* oldest = nullptr;
  for (Slot& slot : slots_) {
    if (slot.fd < 0 || slot.evicted || !slot.awaiting_head.load(std::memory_order_relaxed)) continue;
    if (!oldest || slot.since < oldest->since) oldest = &slot;
  }
  return oldest;
}

ConnectionPool::Admission ConnectionPool::admit(net::Socket& connection, std::string& peer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || worker_count_ == 0) return Admission::refused;
    // Connections beyond the workers only wait in the queue while an evicted
    // connection's worker is letting it go, which takes no longer than a wake-up.
    if (in_flight_ >= static_cast<int>(worker_count_)) {
      Slot* victim = oldest_waiting_for_head();
      if (!victim) return Admission::refused;
      victim->evicted = true;
      net::shutdown_both(victim->fd);
    }
    queue_.push_back({connection.release(), std::move(peer), Clock::now()});
    ++in_flight_;
    wake_resting(1);
  }
  return Admission::served;
}

void ConnectionPool::serve_one(std::size_t worker, Waiting& next, bool owes_acceptor) {
  Connection connection(*this, worker, net::Socket(next.fd), std::move(next.peer), next.accepted_at, owes_acceptor);
  try {
    serve_(connection);
  } catch (...) {
    // Nothing may end a worker: the connection closes without an answer.
  }
  // The caller closes the connection once its slot has forgotten it.
  next.fd = connection.socket().release();
}

// One pass of the lock per connection: forgetting the served connection shares its
// critical section with choosing the next turn (a queued connection, the listening
// socket, or rest), and the served connection is closed at the next release.
void ConnectionPool::work(std::size_t worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The slot forgets a descriptor before it is closed, so that an eviction never
  // reaches a descriptor number that the system has handed out again.
  int served = -1;
  const auto release = [&] {
    lock.unlock();
    if (served >= 0) net::Socket(served).close();
    served = -1;
  };
  for (;;) {
    if (stopping_) {
      release();
      return;
    }
    Waiting next{-1, {}, {}};
    if (!queue_.empty()) {
      next = std::move(queue_.front());
      queue_.pop_front();
    } else if (listening_ && !watching_ && accepting_ < kAcceptors) {
      const int listener = listener_;
      ++accepting_;
      release();
      net::Accepted accepted = net::accept_connection(listener);
      const Clock::time_point at = Clock::now();
      lock.lock();
      --accepting_;
      if (!listening_ && accepting_ == 0) released_.notify_all();
      if (accepted.status != net::AcceptStatus::accepted) {
        if (listening_ && accepted.status == net::AcceptStatus::failed) {
          lock.unlock();
          std::this_thread::sleep_for(kAcceptErrorPause);
          lock.lock();
        }
        continue;
      }
      ++in_flight_;
      next = Waiting{accepted.connection.release(), std::move(accepted.peer), at};
    } else if (served >= 0) {
      release();  // then look again: the state may have changed meanwhile
      lock.lock();
      continue;
    } else {
      Rest& rest = rests_[worker];
      rest.woken = false;
      resting_.push_back(worker);
      rest.wake.wait(lock, [&rest] { return rest.woken; });
      continue;
    }
    slots_[worker].take(next.fd, next.accepted_at);
    const bool owes_acceptor = listening_ && !watching_ && !stopping_ && accepting_ == 0;
    release();
    serve_one(worker, next, owes_acceptor);
    lock.lock();
    slots_[worker].forget();
    --in_flight_;
    served = next.fd;
  }
}

void ConnectionPool::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    watcher_.wait(lock, [this] { return stopping_ || watching_; });
    if (stopping_) {
      watching_ = false;
      released_.notify_all();
      return;
    }
    const int listener = listener_;
    lock.unlock();
    if (net::wait_readable(listener, kWatchPoll)) {
      net::Accepted accepted = net::accept_connection(listener);
      if (accepted.status == net::AcceptStatus::accepted) {
        if (admit(accepted.connection, accepted.peer) == Admission::refused)
          net::answer_at_once(accepted.connection, refusal_);
      } else if (accepted.status == net::AcceptStatus::failed) {
        lock.lock();
        const bool still_listening = listening_;
        lock.unlock();
        if (still_listening) std::this_thread::sleep_for(kAcceptErrorPause);
      }
    }
    lock.lock();
    // A worker has come back: the workers wait on the socket again.
    if (!listening_ || stopping_ || !resting_.empty()) {
      watching_ = false;
      if (listening_ && !stopping_) {
        net::set_blocking(listener_, true);
        wake_resting(kAcceptors);
      } else {
        released_.notify_all();
      }
    }
  }
}

}  // namespace kovari::lan
