// The LAN server's sockets on Windows (Winsock 2).
//
// The server's code is written against POSIX behaviour, which Winsock lacks in two
// places, made up for here:
//  - a socket's blocking mode cannot be read back, and shutdown() neither wakes a
//    thread blocked in accept() nor one blocked in a read. Every socket is therefore
//    non-blocking for the system; "blocking" is a mode kept here, and every wait is a
//    WSAPoll in short slices that also ends once shutdown_both() has marked the socket.
//  - SO_REUSEADDR lets a second program take a port that is in use:
//    SO_EXCLUSIVEADDRUSE is used instead, so that a taken port refuses us.
// Socket handles are carried as int like POSIX descriptors: Winsock's handle values
// are small kernel handle numbers; one that would not fit is closed and refused.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <process.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/net.hpp"
#include "platform/windows/win_text.hpp"

namespace kovari::platform::net {

namespace {

// Winsock is started once, before the first socket, and stays up for the process.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string error_text(int code) {
  return windows::system_message(static_cast<unsigned long>(code)) + " (os error " + std::to_string(code) + ")";
}

SOCKET handle(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

/** Sockets in "blocking" mode (the default) and sockets shut down by shutdown_both. */
struct Marks {
  std::mutex mutex;
  std::unordered_set<int> non_blocking;
  std::unordered_set<int> shut;
};
Marks& marks() {
  static Marks m;
  return m;
}
bool is_blocking(int fd) {
  std::lock_guard<std::mutex> lock(marks().mutex);
  return marks().non_blocking.count(fd) == 0;
}
bool is_shut(int fd) {
  std::lock_guard<std::mutex> lock(marks().mutex);
  return marks().shut.count(fd) != 0;
}
// A closed handle's number may be handed out again: it forgets its marks.
void forget(int fd) {
  std::lock_guard<std::mutex> lock(marks().mutex);
  marks().non_blocking.erase(fd);
  marks().shut.erase(fd);
}

/** Takes a fresh socket: non-blocking for the system, as an int. -1 when it cannot. */
int adopt(SOCKET s) {
  if (s == INVALID_SOCKET) return -1;
  if (s > static_cast<SOCKET>(INT_MAX)) {
    ::closesocket(s);
    WSASetLastError(WSAEMFILE);
    return -1;
  }
  u_long on = 1;
  ::ioctlsocket(s, FIONBIO, &on);
  int fd = static_cast<int>(s);
  forget(fd);
  return fd;
}

constexpr std::chrono::milliseconds kSlice{25};

/**
 * Waits for `events` until `deadline`: true when they came, false at the deadline,
 * on an error, or once the socket is shut down.
 */
bool wait_until(int fd, short events, Deadline deadline) {
  for (;;) {
    if (is_shut(fd)) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    // Rounded up, so that a wait never ends a moment before its deadline.
    auto slice = std::min(left + std::chrono::milliseconds(1), kSlice);
    WSAPOLLFD p{handle(fd), events, 0};
    int n = ::WSAPoll(&p, 1, static_cast<INT>(slice.count()));
    if (n > 0) return true;
    if (n < 0) return false;
  }
}

constexpr auto kForever = std::chrono::hours(24 * 365);

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

void Socket::close() {
  if (fd_ >= 0) {
    forget(fd_);
    ::closesocket(handle(fd_));
  }
  fd_ = -1;
}

namespace {
NetResult<Socket> listen_tcp(std::uint32_t address, std::uint16_t port, int backlog) {
  NetResult<Socket> out;
  if (!winsock_ready()) {
    out.error = "Winsock indisponible";
    return out;
  }
  Socket s(adopt(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
  if (!s.valid()) {
    out.error = error_text(WSAGetLastError());
    return out;
  }
  BOOL one = TRUE;
  ::setsockopt(handle(s.fd()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(address);
  addr.sin_port = htons(port);
  if (::bind(handle(s.fd()), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(handle(s.fd()), backlog) != 0) {
    out.error = error_text(WSAGetLastError());
    return out;
  }
  out.value.emplace(std::move(s));
  return out;
}
}  // namespace

NetResult<Socket> listen_tcp_any(std::uint16_t port, int backlog) { return listen_tcp(INADDR_ANY, port, backlog); }

NetResult<Socket> listen_tcp_loopback(std::uint16_t port, int backlog) {
  return listen_tcp(INADDR_LOOPBACK, port, backlog);
}

NetResult<std::uint16_t> local_port(const Socket& socket) {
  NetResult<std::uint16_t> out;
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(handle(socket.fd()), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    out.error = error_text(WSAGetLastError());
    return out;
  }
  out.value = ntohs(addr.sin_port);
  return out;
}

std::string set_blocking(int fd, bool blocking) {
  std::lock_guard<std::mutex> lock(marks().mutex);
  if (blocking)
    marks().non_blocking.erase(fd);
  else
    marks().non_blocking.insert(fd);
  return {};
}

std::string set_blocking(const Socket& socket, bool blocking) { return set_blocking(socket.fd(), blocking); }

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  return wait_until(fd, POLLRDNORM, std::chrono::steady_clock::now() + timeout);
}

Accepted accept_connection(int listener) {
  Accepted out;
  for (;;) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    SOCKET s = ::accept(handle(listener), reinterpret_cast<sockaddr*>(&peer), &length);
    if (s != INVALID_SOCKET) {
      int fd = adopt(s);
      if (fd < 0) break;
      out.status = AcceptStatus::accepted;
      out.connection = Socket(fd);
      char text[INET6_ADDRSTRLEN] = {};
      const void* raw = nullptr;
      if (peer.ss_family == AF_INET)
        raw = &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr;
      else if (peer.ss_family == AF_INET6)
        raw = &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
      if (raw && ::inet_ntop(peer.ss_family, raw, text, sizeof text)) out.peer = text;
      return out;
    }
    int code = WSAGetLastError();
    if (code == WSAECONNRESET || code == WSAEINTR) {
      out.status = AcceptStatus::none_pending;
      return out;
    }
    if (code != WSAEWOULDBLOCK) break;
    if (!is_blocking(listener)) {
      out.status = AcceptStatus::none_pending;
      return out;
    }
    if (is_shut(listener)) break;
    wait_until(listener, POLLRDNORM, std::chrono::steady_clock::now() + kForever);
  }
  out.status = AcceptStatus::failed;
  return out;
}

long receive_some(const Socket& socket, std::span<char> buffer, Deadline deadline, const BeforeWait& before_wait) {
  const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
  for (;;) {
    if (is_shut(socket.fd())) return -1;
    int n = ::recv(handle(socket.fd()), buffer.data(), size, 0);
    if (n >= 0) return n;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    if (before_wait) before_wait();
    if (!wait_until(socket.fd(), POLLRDNORM, deadline)) return -1;
  }
}

bool send_all(const Socket& socket, std::span<const char> bytes, Deadline deadline, std::chrono::milliseconds per_write,
              const BeforeWait& before_wait) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (is_shut(socket.fd())) return false;
    int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, INT_MAX));
    int n = ::send(handle(socket.fd()), bytes.data() + sent, chunk, 0);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
    if (before_wait) before_wait();
    auto until = std::min(deadline, std::chrono::steady_clock::now() + per_write);
    if (!wait_until(socket.fd(), POLLWRNORM, until)) return false;
  }
  return true;
}

void linger_after_answer(const Socket& socket, std::chrono::milliseconds linger, std::size_t max_bytes) {
  if (!socket.valid()) return;
  ::shutdown(handle(socket.fd()), SD_SEND);
  auto deadline = std::chrono::steady_clock::now() + linger;
  char sink[4096];
  std::size_t drained = 0;
  while (drained < max_bytes) {
    if (!wait_until(socket.fd(), POLLRDNORM, deadline)) break;
    int n = ::recv(handle(socket.fd()), sink, sizeof sink, 0);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

bool unread_input(const Socket& socket) {
  char byte;
  return ::recv(handle(socket.fd()), &byte, 1, MSG_PEEK) > 0;
}

void shutdown_both(int fd) {
  {
    std::lock_guard<std::mutex> lock(marks().mutex);
    marks().shut.insert(fd);
  }
  ::shutdown(handle(fd), SD_BOTH);
}

void answer_at_once(Socket& socket, std::span<const char> bytes) {
  char sink[4096];
  for (int i = 0; i < 16 && ::recv(handle(socket.fd()), sink, sizeof sink, 0) > 0; ++i) {
  }
  (void)::send(handle(socket.fd()), bytes.data(), static_cast<int>(bytes.size()), 0);
  ::shutdown(handle(socket.fd()), SD_SEND);
  socket.close();
}

// Winsock has no per-process descriptor limit to raise: sockets are bounded by memory.
std::uint64_t raise_open_file_limit() { return 16384; }

std::optional<std::string> route_local_address(const std::string& probe) {
  if (!winsock_ready()) return std::nullopt;
  auto colon = probe.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  if (::inet_pton(AF_INET, probe.substr(0, colon).c_str(), &target.sin_addr) != 1) return std::nullopt;
  int port = 0;
  for (char c : probe.substr(colon + 1)) {
    if (c < '0' || c > '9' || port > 65535) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  target.sin_port = htons(static_cast<std::uint16_t>(port));

  Socket s(adopt(::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
  if (!s.valid()) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(handle(s.fd()), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  // connect() on UDP only picks the route and the source address; no packet leaves.
  if (::connect(handle(s.fd()), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return std::nullopt;
  sockaddr_in local{};
  int len = sizeof local;
  if (::getsockname(handle(s.fd()), reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  char text[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<Thread> Thread::start(std::size_t stack_bytes, std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  uintptr_t h = ::_beginthreadex(
      nullptr, static_cast<unsigned>(stack_bytes),
      [](void* p) -> unsigned {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(p));
        try {
          (*run)();
        } catch (...) {
          // Nothing may leave a thread's entry point: it would end the whole program.
        }
        return 0;
      },
      owned.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) return std::nullopt;
  owned.release();  // the thread owns it now
  Thread thread;
  thread.handle_ = h;
  thread.joinable_ = true;
  return thread;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    handle_ = other.handle_;
    joinable_ = other.joinable_;
    other.joinable_ = false;
  }
  return *this;
}

void Thread::join() {
  if (!joinable_) return;
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  joinable_ = false;
}

bool secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - filled, 1u << 30));
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    filled += chunk;
  }
  return true;
}

}  // namespace kovari::platform::net
