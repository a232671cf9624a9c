/*
 * Thin wrappers over POSIX sockets for a TCP server: listening on every interface or on loopback,
 * accepting with the peer's address as text, and reads and writes bounded by a steady-clock
 * deadline. It also provides a close that first drains the peer, plus process helpers: the
 * open-file limit, finding the local source address for a route, threads with a chosen stack, and
 * kernel random bytes. Socket owns one descriptor and closes it on reassignment, and the sockets
 * made here are close-on-exec. Reads and writes try once without blocking and only then poll,
 * calling the caller's before_wait hook before each wait. Failures become text that carries the OS
 * error number.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <pthread.h>

#include "platform/net.hpp"

namespace kovari::platform::net {

namespace {

std::string error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message pointer (which may not be buf).
  const char* msg = strerror_r(err, buf, sizeof buf);
  // The raw number stays beside the message: error 13 reads "<message> (os error 13)".
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held now is closed before the other one is taken, so it is not leaked. The
    // self-check matters because close() followed by release() on the same object would leave -1.
    close();
    fd_ = other.release();
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second close() do nothing.
  fd_ = -1;
}

namespace {
NetResult<Socket> listen_tcp(std::uint32_t address, std::uint16_t port, int backlog) {
  NetResult<Socket> out;
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) {
    out.error = error_text(errno);
    return out;
  }
  // Lets a restart bind again while old connections sit in TIME_WAIT; on Linux it
  // never lets two listeners share a port, so a taken port still refuses us.
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // `address` arrives in host order (INADDR_ANY or INADDR_LOOPBACK from the callers below), so
  // htonl converts it; htons does the same for the port.
  addr.sin_addr.s_addr = htonl(address);
  addr.sin_port = htons(port);
  // Whichever call fails leaves errno for the message, and the socket is not handed out.
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd(), backlog) != 0) {
    out.error = error_text(errno);
    return out;
  }
  out.value.emplace(std::move(s));
  return out;
}
}  // namespace

// Accepts connections on every IPv4 interface.
NetResult<Socket> listen_tcp_any(std::uint16_t port, int backlog) { return listen_tcp(INADDR_ANY, port, backlog); }

// Reachable only from this machine.
NetResult<Socket> listen_tcp_loopback(std::uint16_t port, int backlog) {
  return listen_tcp(INADDR_LOOPBACK, port, backlog);
}

// After listening on port 0 the kernel picks the port; reading the bound address back gives the
// number actually used.
NetResult<std::uint16_t> local_port(const Socket& socket) {
  NetResult<std::uint16_t> out;
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    out.error = error_text(errno);
    return out;
  }
  out.value = ntohs(addr.sin_port);
  return out;
}

std::string set_blocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return error_text(errno);
  // With flags O_RDWR|O_NONBLOCK and blocking=true, wanted becomes O_RDWR. An empty string
  // returned means success.
  int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) return error_text(errno);
  return {};
}

std::string set_blocking(const Socket& socket, bool blocking) { return set_blocking(socket.fd(), blocking); }

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  // POLLERR and POLLHUP also count as readable, so the caller's next read reports the error or end
  // of stream. A signal or a timeout gives false.
  int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  return n > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

namespace {

std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  // Families other than IPv4 and IPv6, such as Unix sockets, give an empty string.
  if (address.ss_family == AF_INET)
    raw = &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr;
  else if (address.ss_family == AF_INET6)
    raw = &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
  if (!raw || !::inet_ntop(address.ss_family, raw, text, sizeof text)) return {};
  return text;
}

}  // namespace

Accepted accept_connection(int listener) {
  Accepted out;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd >= 0) {
    out.status = AcceptStatus::accepted;
    out.connection = Socket(fd);
    out.peer = address_text(peer);
    return out;
  }
  // These errors mean there is nothing to take right now, or a connection vanished before it was
  // taken. The listener still works, so the caller can simply poll again.
  out.status = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                   ? AcceptStatus::none_pending
                   : AcceptStatus::failed;
  return out;
}

namespace {

/** Milliseconds left until `deadline`, at most `cap`; 0 once it has passed. */
int wait_ms(Deadline deadline, std::chrono::milliseconds cap) {
  // The duration cast truncates: 2.4 ms left becomes 2. With a larger cap the result is 2+1 = 3.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // Rounded up, so that a wait never ends a moment before its deadline.
  return static_cast<int>(std::min(left, cap).count()) + (left < cap ? 1 : 0);
}

bool wait_for(int fd, short events, int ms) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, ms);
    // After a signal, poll restarts with the full `ms` again. A timeout or any other error returns
    // false.
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A cap of 24 hours acts as no cap, so only the deadline bounds the wait.
constexpr std::chrono::milliseconds kNoCap{std::chrono::hours(24)};

}  // namespace

long receive_some(const Socket& socket, std::span<char> buffer, Deadline deadline, const BeforeWait& before_wait) {
  // The bytes are usually there already: read first, and wait (never past the
  // deadline, however the bytes trickle in) only when there is nothing yet.
  for (;;) {
    // A return of 0 means the peer has closed, or that the buffer is empty; -1 covers both errors
    // and a passed deadline.
    ssize_t n = ::recv(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // The hook runs before each wait, never before a read that succeeds at once.
    if (before_wait) before_wait();
    int ms = wait_ms(deadline, kNoCap);
    if (ms == 0 || !wait_for(socket.fd(), POLLIN, ms)) return -1;
  }
}

bool send_all(const Socket& socket, std::span<const char> bytes, Deadline deadline, std::chrono::milliseconds per_write,
              const BeforeWait& before_wait) {
  // Each write first tries at once; a full send buffer waits at most `per_write`
  // for room, and never past the deadline.
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE. MSG_MORE lets the
    // kernel hold small pieces to join them with what follows.
    ssize_t n = ::send(socket.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A send of zero bytes with no error is treated as failure, so the loop cannot spin.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (before_wait) before_wait();
    // With the deadline 5 s away and per_write at 200 ms, each stall waits about 200 ms at most; a
    // stall that ends with no room fails the whole send.
    int ms = wait_ms(deadline, per_write);
    if (ms == 0 || !wait_for(socket.fd(), POLLOUT, ms)) return false;
  }
  return true;
}

void linger_after_answer(const Socket& socket, std::chrono::milliseconds linger, std::size_t max_bytes) {
  if (!socket.valid()) return;
  ::shutdown(socket.fd(), SHUT_WR);
  auto deadline = std::chrono::steady_clock::now() + linger;
  char sink[4096];
  std::size_t drained = 0;
  // Stops at max_bytes drained, at the deadline, when the peer closes, or on an error.
  while (drained < max_bytes) {
    int ms = wait_ms(deadline, kNoCap);
    if (ms == 0 || !wait_for(socket.fd(), POLLIN, ms)) break;
    ssize_t n = ::recv(socket.fd(), sink, sizeof sink, MSG_DONTWAIT);
    // EINTR and EAGAIN go back to the poll; the deadline still bounds the loop.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

bool unread_input(const Socket& socket) {
  char byte;
  for (;;) {
    // MSG_PEEK leaves the byte queued. Only a waiting byte gives true; no data, a closed peer or
    // an error give false.
    ssize_t n = ::recv(socket.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void shutdown_both(int fd) { ::shutdown(fd, SHUT_RDWR); }

void answer_at_once(Socket& socket, std::span<const char> bytes) {
  // What the peer already sent is read first: closing over unread bytes would reset
  // the connection and could drop the answer before the peer reads it.
  char sink[4096];
  // At most 16 reads of 4096 bytes (64 KiB) are discarded, so a peer that keeps sending cannot
  // hold this call forever.
  for (int i = 0; i < 16 && ::recv(socket.fd(), sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
  }
  (void)::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(socket.fd(), SHUT_WR);
  socket.close();
}

std::uint64_t raise_open_file_limit() {
  rlimit limit{};
  // 0 stands for "limit unknown".
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    // The soft limit is raised to the hard limit. With soft 1024 and hard 4096, both become 4096
    // and 4096 is returned. If setrlimit fails, the old soft limit is reported.
    rlimit raised{limit.rlim_max, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // An unlimited soft limit is reported as UINT64_MAX.
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

std::optional<std::string> route_local_address(const std::string& probe) {
  // `probe` is "IPv4:port", split at the last colon. A probe with no colon, or a host that is not
  // a dotted IPv4 address, gives nullopt.
  auto colon = probe.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  if (::inet_pton(AF_INET, probe.substr(0, colon).c_str(), &target.sin_addr) != 1) return std::nullopt;
  int port = 0;
  for (char c : probe.substr(colon + 1)) {
    // The check runs before each multiply, so int cannot overflow. "70000" reaches 70000 after its
    // last digit and is then rejected below. An empty port reads as 0.
    if (c < '0' || c > '9' || port > 65535) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  target.sin_port = htons(static_cast<std::uint16_t>(port));

  // UDP here: connect() on a datagram socket needs no peer to answer.
  Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  // connect() on UDP only picks the route and the source address; no packet leaves.
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // The address the kernel chose as the source for that route is read back from the socket.
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  char text[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<Thread> Thread::start(std::size_t stack_bytes, std::function<void()> task) {
  // The task goes to the heap because only a single pointer can reach the new thread through
  // pthread_create's void* argument.
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  // If the size is refused, the attributes keep the default stack size and the thread still
  // starts.
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t handle;
  int rc = pthread_create(
      &handle, &attr,
      [](void* p) -> void* {
        // The new thread takes ownership and deletes the task when it finishes.
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(p));
        try {
          (*run)();
        } catch (...) {
          // Nothing may leave a thread's entry point: it would end the whole program.
        }
        return nullptr;
      },
      owned.get());
  pthread_attr_destroy(&attr);
  // When creation fails, `owned` still holds the task and frees it here.
  if (rc != 0) return std::nullopt;
  owned.release();  // the thread owns it now
  Thread thread;
  // On Linux pthread_t is an integer type, so it can be stored as uintptr_t and cast back for
  // pthread_join.
  thread.handle_ = static_cast<std::uintptr_t>(handle);
  thread.joinable_ = true;
  return thread;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Any thread this object held is joined first, so move-assignment can block until that thread
    // ends.
    join();
    handle_ = other.handle_;
    joinable_ = other.joinable_;
    // The source is marked not joinable, so exactly one object joins the thread.
    other.joinable_ = false;
  }
  return *this;
}

void Thread::join() {
  // Joining twice, or a thread that was never started, does nothing.
  if (!joinable_) return;
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  joinable_ = false;
}

bool secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // With flags 0, getrandom blocks until the kernel's pool is ready and may return fewer bytes
    // than asked; the loop asks again for the rest. A failure or a zero return gives false.
    ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace kovari::platform::net
